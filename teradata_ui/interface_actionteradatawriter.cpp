#include "interface_actionteradatawriter.h"

#include "ui_interface_actionteradatawriter.h"

#include "standins/ombrixcore/actionitem.h"
#include "columnsizemodel.h"
#include "widgets/enhancedtabledelegate.h"
#include "teradata/fastload/fastloadpathsetting.h"
#include "standins/ombrixcore/globalparameters.h"
#include "standins/ombrixcore/hostservices.h"
#include "optimizerowsizetool.h"
#include "platform/filenaming.h"
#include "retrievecreatetabletool.h"
#include "teradata/teradatasettingsxml.h"
#include "teradata/preflight/preflightcheck.h"
#include "teradata/teradatawriter.h"
#include "widgets/unsavabletextwarning.h"
#include "teradatanames/logonpassword.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTextDocument>

namespace {

constexpr int columnCaptionLimit = 50;
constexpr char passwordNotKept[] = "The previous password is kept.";

QString retrieveCaption(const QString &table)
{
    return QStringLiteral("Retrieve the \"Create Table\" statement for the \"%1\" Table from the database.")
        .arg(table);
}

// Writes `value` into `field` and tells the host, only when they differ.
template <typename T> bool assignIfDifferent(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    MainUI::documentWasModified();
    return true;
}

// Writes a plain-text editor's text into `field` and tells the host, only when the user changed it.
// The editor cannot hold everything a setting may: it shows CR LF and a lone CR as line breaks and
// gives a no-break space back as a space. A text that differs from the setting only there is the
// setting as shown, so opening and leaving the editor keeps a script's carriage returns.
void assignEditedText(QString &field, const QString &shown)
{
    QTextDocument asShown;
    asShown.setPlainText(field);
    if (shown == asShown.toPlainText())
        return;
    field = shown;
    MainUI::documentWasModified();
}

} // namespace

Interface_ActionTeradataWriter::Interface_ActionTeradataWriter(QWidget *parent, TeradataWriter *action)
    : UpdateClassWidget(parent), ui(std::make_unique<Ui::Interface_ActionTeradataWriter>()), writer(action)
{
    ui->setupUi(this);
    const TeradataWriterSettings &s = writer->settings;

    ui->leLogin->setText(s.login);
    ui->lePassword->setText(s.password);
    ui->leTDPID->setText(s.tdPID);
    ui->leTable->setText(s.tableName);
    ui->leFastLoadPath->setText(s.fastLoadPath);
    ui->leFLOptions->setText(s.flOptions);
    ui->leEqualValue->setText(s.testValue);
    ui->leStatusName->setText(s.statusName);
    ui->pbTestVar->setText(s.testCol);
    ui->pbColumns->setText(stringFromStringList(s.Columns, columnCaptionLimit));
    ui->sbMaxSession->setValue(s.maxSession);
    ui->sbMinSession->setValue(s.minSession);
    ui->spMemoryBufferSize->setValue(s.memoryBufferSize);
    ui->spMaxStringLength->setValue(s.maxStringLength);
    ui->pteScript->setPlainText(s.Script);
    ui->pteCreateTable->setPlainText(s.CreateTable);
    ui->cbCheckColumnNames->setChecked(s.checkColumnNames);
    ui->cbOutputScript->setChecked(s.outputScript);
    ui->cbDebug->setChecked(s.debug);
    ui->cbUseInt32->setChecked(s.castNumber != 0);

    (s.writeAllColumns ? ui->rbInsertAll : ui->rbInsertUD)->setChecked(true);
    (s.writeAllRows ? ui->rbWriteAllRows : ui->rbWriteSelectedRows)->setChecked(true);
    (s.castChar != 0 ? ui->rbVCTruncate : ui->rbVCAbort)->setChecked(true);
    switch (s.castFloat) {
    case 0: ui->rbFLOATAbort->setChecked(true); break;
    case 1: ui->rbFLOATNull->setChecked(true); break;
    case 2: ui->rbFLOATNan->setChecked(true); break;
    case 3: ui->rbFLOAT0->setChecked(true); break;
    default:
        // No FLOAT choice matches: none of the exclusive buttons may stay checked.
        for (QRadioButton *rb : {ui->rbFLOATAbort, ui->rbFLOATNull, ui->rbFLOATNan, ui->rbFLOAT0}) {
            rb->setAutoExclusive(false);
            rb->setChecked(false);
            rb->setAutoExclusive(true);
        }
        break;
    }

    watchUnsavableTexts();
    showRetrieveCaption();
    fillODBCCombo();

    model = std::make_unique<ColumnSizeModel>(this, writer);
    ui->tableView->setModel(model.get());
    delegate = std::make_unique<EnhancedTableDelegate>(
        QList<int>{}, QList<int>{}, QList<int>{1},
        EnhancedTableDelegate::ComboSpec{{2}, {ColumnSizeModel::typeNames()}}, QList<int>{}, QList<int>{},
        QList<int>{});
    ui->tableView->setItemDelegate(delegate.get());
    const int pixel = MainUI::pixelSize();
    ui->tableView->setColumnWidth(0, 20 * pixel);
    ui->tableView->setColumnWidth(1, 7 * pixel);
    ui->tableView->setColumnWidth(2, 7 * pixel);
}

Interface_ActionTeradataWriter::~Interface_ActionTeradataWriter()
{
    // The view is destroyed with the widget tree, after these members: detach it first.
    ui->tableView->setItemDelegate(nullptr);
    ui->tableView->setModel(nullptr);
}

void Interface_ActionTeradataWriter::commitEdits()
{
    on_leLogin_editingFinished();
    on_lePassword_editingFinished();
    on_leTDPID_editingFinished();
    on_leTable_editingFinished();
    on_sbMaxSession_editingFinished();
    on_sbMinSession_editingFinished();
    on_leFastLoadPath_editingFinished();
    on_leFLOptions_editingFinished();
    on_spMemoryBufferSize_editingFinished();
    on_spMaxStringLength_editingFinished();
    on_leEqualValue_editingFinished();
    on_pteScript_editingFinished();
    on_pteCreateTable_editingFinished();
    on_leStatusName_editingFinished();
}

void Interface_ActionTeradataWriter::watchUnsavableTexts()
{
    using S = TeradataWriterSettings;
    const auto name = [](QString S::*member) { return QString::fromLatin1(TeradataXml::attributeName(member)); };
    auto *warning = new UnsavableTextWarning(ui->lblUnsavable);
    warning->watch(ui->leLogin, name(&S::login));
    // The password reaches the file as typed only when the graph keeps passwords in clear; its encrypted
    // form can carry any character.
    if (writer->globalParameters && writer->globalParameters->plainPasswords)
        warning->watch(ui->lePassword, name(&S::password));
    warning->watchRule(ui->lePassword, [](const QString &text) -> QString {
        const QString refusal = logonPasswordRefusal(text);
        return refusal.isEmpty() ? refusal : refusal + QLatin1Char(' ') + QLatin1String(passwordNotKept);
    });
    warning->watch(ui->leTDPID, name(&S::tdPID));
    warning->watch(ui->leTable, name(&S::tableName));
    warning->watch(ui->leFastLoadPath, name(&S::fastLoadPath));
    warning->watch(ui->leFLOptions, name(&S::flOptions));
    warning->watch(ui->leEqualValue, name(&S::testValue));
    warning->watch(ui->leStatusName, name(&S::statusName), [](const QString &text) { return text.trimmed(); });
    warning->watch(ui->pteScript, QString::fromLatin1(TeradataXml::scriptElement));
    warning->watch(ui->pteCreateTable, QString::fromLatin1(TeradataXml::createTableElement));
}

void Interface_ActionTeradataWriter::showRetrieveCaption()
{
    ui->pbRetrieveCreate->setText(retrieveCaption(writer->settings.tableName));
}

void Interface_ActionTeradataWriter::fillODBCCombo()
{
    GlobalParameters *gp = writer->globalParameters;
    if (gp == nullptr)
        return;
    const bool missing = gp->commonInitODBCCombo(ui->cbODBCLink, QString());
    if (missing && !gp->odbcConnections.isEmpty())
        ui->cbODBCLink->setCurrentIndex(0);
}

void Interface_ActionTeradataWriter::on_leLogin_editingFinished()
{
    assignIfDifferent(writer->settings.login, ui->leLogin->text());
}

void Interface_ActionTeradataWriter::on_lePassword_editingFinished()
{
    // Every logon with such a password would fail: the setting keeps the previous one (the panel's
    // warning says why).
    if (!logonPasswordProblem(ui->lePassword->text()).isEmpty())
        return;
    assignIfDifferent(writer->settings.password, ui->lePassword->text());
}

void Interface_ActionTeradataWriter::on_leTDPID_editingFinished()
{
    assignIfDifferent(writer->settings.tdPID, ui->leTDPID->text());
}

void Interface_ActionTeradataWriter::on_leTable_editingFinished()
{
    if (assignIfDifferent(writer->settings.tableName, ui->leTable->text()))
        showRetrieveCaption();
}

void Interface_ActionTeradataWriter::on_sbMaxSession_editingFinished()
{
    assignIfDifferent(writer->settings.maxSession, ui->sbMaxSession->value());
}

void Interface_ActionTeradataWriter::on_sbMinSession_editingFinished()
{
    assignIfDifferent(writer->settings.minSession, ui->sbMinSession->value());
}

void Interface_ActionTeradataWriter::on_leFastLoadPath_editingFinished()
{
    const QString path = ui->leFastLoadPath->text();
    if (assignIfDifferent(writer->settings.fastLoadPath, path))
        storeFastLoadPath(path);
}

void Interface_ActionTeradataWriter::on_leFLOptions_editingFinished()
{
    assignIfDifferent(writer->settings.flOptions, ui->leFLOptions->text());
}

void Interface_ActionTeradataWriter::on_spMemoryBufferSize_editingFinished()
{
    assignIfDifferent(writer->settings.memoryBufferSize, ui->spMemoryBufferSize->value());
}

void Interface_ActionTeradataWriter::on_spMaxStringLength_editingFinished()
{
    assignIfDifferent(writer->settings.maxStringLength, ui->spMaxStringLength->value());
}

void Interface_ActionTeradataWriter::on_leEqualValue_editingFinished()
{
    assignIfDifferent(writer->settings.testValue, ui->leEqualValue->text());
}

void Interface_ActionTeradataWriter::on_pteScript_editingFinished()
{
    assignEditedText(writer->settings.Script, ui->pteScript->toPlainText());
}

void Interface_ActionTeradataWriter::on_pteCreateTable_editingFinished()
{
    assignEditedText(writer->settings.CreateTable, ui->pteCreateTable->toPlainText());
}

void Interface_ActionTeradataWriter::on_rbInsertAll_clicked()
{
    writer->settings.writeAllColumns = true;
    MainUI::documentWasModified();
}

void Interface_ActionTeradataWriter::on_rbInsertUD_clicked()
{
    writer->settings.writeAllColumns = false;
    MainUI::documentWasModified();
}

void Interface_ActionTeradataWriter::on_rbWriteAllRows_clicked()
{
    writer->settings.writeAllRows = true;
    MainUI::documentWasModified();
}

void Interface_ActionTeradataWriter::on_rbWriteSelectedRows_clicked()
{
    writer->settings.writeAllRows = false;
    MainUI::documentWasModified();
}

void Interface_ActionTeradataWriter::on_pbBrowse_clicked()
{
    QString start = writer->expandFile(writer->settings.fastLoadPath);
    if (start.isEmpty())
        start = storedFastLoadPath();
    // "FastLoad (fastload.exe);; All files (*.*)" on Windows; on Linux a program has no ".exe", and most
    // have no dot at all.
    const QString filter = tr("FastLoad (fastload%1);; All files (%2)")
                               .arg(QLatin1String(platform::programSuffix()), QLatin1String(platform::allFilesPattern()));
    const QString chosen =
        tGetOpenFileName(writer->globalParameters, this, tr("Locate \"FastLoad.exe\"..."), start, filter);
    if (chosen.isEmpty())
        return;
    ui->leFastLoadPath->setText(chosen);
    on_leFastLoadPath_editingFinished();
}

void Interface_ActionTeradataWriter::on_pbColumns_clicked()
{
    bool accepted = false;
    const QStringList chosen = MainUI::selectColumn(this, MainUI::editedGraph(), writer->settings.Columns, 0,
                                                    writer, &accepted);
    if (!accepted)
        return;
    writer->settings.Columns = chosen;
    ui->pbColumns->setText(stringFromStringList(chosen, columnCaptionLimit));
    MainUI::documentWasModified();
}

void Interface_ActionTeradataWriter::on_pbTestVar_clicked()
{
    bool accepted = false;
    const QString chosen =
        MainUI::selectColumn(this, MainUI::editedGraph(), writer->settings.testCol, 0, writer, &accepted);
    if (!accepted)
        return;
    writer->settings.testCol = chosen;
    ui->pbTestVar->setText(chosen);
    MainUI::documentWasModified();
}

void Interface_ActionTeradataWriter::on_pbManageODBC_clicked()
{
    const int chosen = MainUI::editODBCConnection(this, writer->globalParameters);
    fillODBCCombo();
    if (chosen >= 0)
        ui->cbODBCLink->setCurrentIndex(chosen);
}

void Interface_ActionTeradataWriter::on_pbRetrieveCreate_clicked()
{
    commitEdits();
    retrieveCreateTableStatement(this, writer, ui->cbODBCLink->currentText(), ui->pteCreateTable);
}

void Interface_ActionTeradataWriter::on_pbReset_clicked()
{
    if (writer->settings.Script == defaultScriptTemplate())
        return;
    writer->settings.Script = defaultScriptTemplate();
    ui->pteScript->setPlainText(writer->settings.Script);
    MainUI::documentWasModified();
}

void Interface_ActionTeradataWriter::on_pbOptimize_clicked()
{
    optimizeRowSize(this, writer, model.get());
}

void Interface_ActionTeradataWriter::on_pbCheck_clicked()
{
    commitEdits();
    QStringList lines;
    {
        const QCursor busy(Qt::WaitCursor);
        QGuiApplication::setOverrideCursor(busy);
        PreflightCheck check(*writer);
        check.finish(PreflightCheck::SourceNotRead);
        for (const PreflightFinding &f : check.findings())
            lines << preflightLineForPanel(f);
        QGuiApplication::restoreOverrideCursor();
    }
    QMessageBox::information(this, preflightPanelTitle(), lines.join(QLatin1Char('\n')), QMessageBox::Ok);
}

void Interface_ActionTeradataWriter::on_rbVCAbort_clicked()
{
    writer->settings.castChar = 0;
    MainUI::documentWasModified();
}

void Interface_ActionTeradataWriter::on_rbVCTruncate_clicked()
{
    writer->settings.castChar = 1;
    MainUI::documentWasModified();
}

void Interface_ActionTeradataWriter::on_cbUseInt32_clicked(bool checked)
{
    writer->settings.castNumber = checked ? 1 : 0;
    MainUI::documentWasModified();
}

void Interface_ActionTeradataWriter::on_rbFLOATAbort_clicked()
{
    writer->settings.castFloat = 0;
    MainUI::documentWasModified();
}

void Interface_ActionTeradataWriter::on_rbFLOATNull_clicked()
{
    writer->settings.castFloat = 1;
    MainUI::documentWasModified();
}

void Interface_ActionTeradataWriter::on_rbFLOATNan_clicked()
{
    writer->settings.castFloat = 2;
    MainUI::documentWasModified();
}

void Interface_ActionTeradataWriter::on_rbFLOAT0_clicked()
{
    writer->settings.castFloat = 3;
    MainUI::documentWasModified();
}

void Interface_ActionTeradataWriter::on_cbOutputScript_clicked(bool checked)
{
    writer->settings.outputScript = checked;
    MainUI::documentWasModified();
}

void Interface_ActionTeradataWriter::on_cbDebug_clicked(bool checked)
{
    writer->settings.debug = checked;
    MainUI::documentWasModified();
}

void Interface_ActionTeradataWriter::on_leStatusName_editingFinished()
{
    const QString name = ui->leStatusName->text().trimmed();
    if (name == writer->settings.statusName)
        return;
    writer->settings.statusName = name;
    propertiesChanged();
}

void Interface_ActionTeradataWriter::on_pbAdd_clicked()
{
    model->addDefinition();
}

void Interface_ActionTeradataWriter::on_pbRemove_clicked()
{
    model->removeDefinitions(selectedRows(ui->tableView));
}

void Interface_ActionTeradataWriter::on_cbCheckColumnNames_clicked(bool checked)
{
    writer->settings.checkColumnNames = checked;
    MainUI::documentWasModified();
}

namespace {
UpdateClassWidget *createTeradataWriterPanel(QWidget *parent, TeradataWriter *action)
{
    return new Interface_ActionTeradataWriter(parent, action);
}
} // namespace

void registerTeradataWriterPanel()
{
    TeradataWriter::setPanelFactory(&createTeradataWriterPanel);
}
