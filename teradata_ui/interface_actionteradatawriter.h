// The property panel of a TeradataWriter: five tabs that edit the action's settings in place. Every
// edit is written straight into the settings and the host is told (documentWasModified, or
// propertiesChanged where the output columns may change). The panel keeps no copy of the settings;
// it reads them at construction only. The action is not owned; the column-size model is.
#pragma once
#include "standins/ombrixcore/mainui.h"
#include <memory>

namespace Ui {
class Interface_ActionTeradataWriter;
}
class ColumnSizeModel;
class EnhancedTableDelegate;
class TeradataWriter;

class Interface_ActionTeradataWriter : public UpdateClassWidget
{
    Q_OBJECT
public:
    Interface_ActionTeradataWriter(QWidget *parent, TeradataWriter *action);
    ~Interface_ActionTeradataWriter() override;

    // Writes the pending edits of the form into the settings (each handler only when its widget's
    // value differs from the setting).
    void commitEdits() override;

    TeradataWriter *action() const { return writer; }
    ColumnSizeModel *columnSizeModel() const { return model.get(); }

private slots:
    void on_leLogin_editingFinished();
    void on_lePassword_editingFinished();
    void on_leTDPID_editingFinished();
    void on_leTable_editingFinished();
    void on_sbMaxSession_editingFinished();
    void on_sbMinSession_editingFinished();
    void on_leFastLoadPath_editingFinished();
    void on_leFLOptions_editingFinished();
    void on_spMemoryBufferSize_editingFinished();
    void on_spMaxStringLength_editingFinished();
    void on_leEqualValue_editingFinished();
    void on_pteScript_editingFinished();
    void on_pteCreateTable_editingFinished();
    void on_rbInsertAll_clicked();
    void on_rbInsertUD_clicked();
    void on_rbWriteAllRows_clicked();
    void on_rbWriteSelectedRows_clicked();
    void on_pbBrowse_clicked();
    void on_pbColumns_clicked();
    void on_pbTestVar_clicked();
    void on_pbManageODBC_clicked();
    void on_pbRetrieveCreate_clicked();
    void on_pbReset_clicked();
    void on_pbOptimize_clicked();
    void on_pbCheck_clicked();
    void on_rbVCAbort_clicked();
    void on_rbVCTruncate_clicked();
    void on_cbUseInt32_clicked(bool checked);
    void on_rbFLOATAbort_clicked();
    void on_rbFLOATNull_clicked();
    void on_rbFLOATNan_clicked();
    void on_rbFLOAT0_clicked();
    void on_cbOutputScript_clicked(bool checked);
    void on_cbDebug_clicked(bool checked);
    void on_leStatusName_editingFinished();
    void on_pbAdd_clicked();
    void on_pbRemove_clicked();
    void on_cbCheckColumnNames_clicked(bool checked);

private:
    void fillODBCCombo();
    void showRetrieveCaption();
    // Warns, below the tabs, while a text editor holds a character the graph file cannot carry.
    void watchUnsavableTexts();

    std::unique_ptr<Ui::Interface_ActionTeradataWriter> ui;
    TeradataWriter *writer;
    std::unique_ptr<ColumnSizeModel> model;
    std::unique_ptr<EnhancedTableDelegate> delegate;
};

// Registers the panel as TeradataWriter's property panel (called by the plug-in module).
void registerTeradataWriterPanel();
