// The property panel of an SCDWizard: edits the action's settings in place and reports every change
// with documentWasModified. It offers only the source kinds and assumption lists that fit the chosen
// SCD type, shows the fields of the chosen connection type, and hides what the chosen template does not
// use. The action is not owned and outlives the panel; the panel keeps no copy of the settings.
#pragma once
#include "standins/ombrixcore/mainui.h"
#include <memory>

namespace Ui {
class Interface_ActionSCDWizard;
}
class QComboBox;
class SCDWizard;

class Interface_ActionSCDWizard : public UpdateClassWidget
{
    Q_OBJECT
public:
    Interface_ActionSCDWizard(QWidget *parent, SCDWizard *action);
    ~Interface_ActionSCDWizard() override;

    // Pushes every line edit's current text into the settings.
    void commitEdits() override;
    // Applies the visibility rules from the current settings.
    void updateVisibility();

private slots:
    void on_leOmbrixFile_textChanged(const QString &text);
    void on_pbBrowseA_clicked();
    void on_cmbJob_currentIndexChanged(int index);
    void on_cmbSource_currentIndexChanged(int index);
    void on_cmbSource2_currentIndexChanged(int index);
    void on_cmbAssumption_currentIndexChanged(int index);
    void on_cmbAssumption2_currentIndexChanged(int index);
    void on_cmbAssumption3_currentIndexChanged(int index);
    void on_leGelFile_textChanged(const QString &text);
    void on_pbBrowseG_clicked();
    void on_pbKey_clicked();
    void on_leTable_textChanged(const QString &text);
    void on_pbColumns_clicked();
    void on_leSCDFromDate_textChanged(const QString &text);
    void on_leSCDToDate_textChanged(const QString &text);
    void on_leSCDCurrent_textChanged(const QString &text);
    void on_leSCDSeq_textChanged(const QString &text);
    void on_leSCDActive_textChanged(const QString &text);
    void on_cmbConnection_currentIndexChanged(int index);
    void on_cmbODBCLink_currentIndexChanged(int index);
    void on_cmbOleDBLink_currentIndexChanged(int index);
    void on_pbManageODBC_clicked();
    void on_pbManageOleDB_clicked();
    void on_leConnString_textChanged(const QString &text);
    void on_leOraUser_textChanged(const QString &text);
    void on_leOraPassword_textChanged(const QString &text);
    void on_leHost_textChanged(const QString &text);
    void on_lePort_textChanged(const QString &text);
    void on_leDBName_textChanged(const QString &text);
    void on_lePGLogin_textChanged(const QString &text);
    void on_lePGPassword_textChanged(const QString &text);

private:
    void storeText(QString &field, const QString &text);
    void assumptionChanged(int index);
    void refillConnectionCombo(bool oleDB);
    // Warns, below the tabs, while a line edit holds a character the graph file cannot carry.
    void watchUnsavableTexts();

    std::unique_ptr<Ui::Interface_ActionSCDWizard> ui;
    SCDWizard *action;
    bool loading = true;
};

// Registers the panel as SCDWizard's property panel (called by the plug-in module).
void registerSCDWizardPanel();
