#include "interface_actionscdwizard.h"

#include "ui_interface_actionscdwizard.h"

#include "standins/ombrixcore/globalparameters.h"
#include "standins/ombrixcore/hostservices.h"
#include "scd/scdassumptions.h"
#include "scd/scdwizard.h"
#include "widgets/unsavabletextwarning.h"

#include <QFileInfo>

namespace {

constexpr int columnCaptionLimit = 50;
constexpr int sourceListFactor = 37;
constexpr int assumptionListFactor = 57;
constexpr int assumption2ListFactor = 55;

void setPopupWidth(QComboBox *combo, int factor)
{
    combo->setStyleSheet(QStringLiteral("QComboBox QAbstractItemView { min-width: %1px;}")
                             .arg(MainUI::pixelSize() * factor + 20));
}

bool isSCDColumn(const SCDWizardSettings &s, const QString &name)
{
    for (const QString *c : {&s.dbKey, &s.SCDFrom, &s.SCDTo, &s.SCDSeq, &s.SCDCurrent, &s.SCDActive})
        if (name.compare(*c, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

Interface_ActionSCDWizard::Interface_ActionSCDWizard(QWidget *parent, SCDWizard *action)
    : UpdateClassWidget(parent), ui(std::make_unique<Ui::Interface_ActionSCDWizard>()), action(action)
{
    loading = true;
    ui->setupUi(this);
    SCDWizardSettings &s = action->settings;

    ui->leOmbrixFile->setText(s.ombrixFile);
    ui->cmbJob->setCurrentIndex(s.jobType);
    setPopupWidth(ui->cmbSource, sourceListFactor);
    setPopupWidth(ui->cmbSource2, sourceListFactor);
    setPopupWidth(ui->cmbAssumption, assumptionListFactor);
    setPopupWidth(ui->cmbAssumption2, assumption2ListFactor);
    setPopupWidth(ui->cmbAssumption3, assumptionListFactor);
    ui->cmbSource->setCurrentIndex(s.sourceType);
    if (s.sourceType < 2)
        ui->cmbSource2->setCurrentIndex(s.sourceType);
    if (s.assumption < 3)
        ui->cmbAssumption->setCurrentIndex(s.assumption);
    ui->cmbAssumption2->setCurrentIndex(s.assumption);
    if (s.assumption < 3)
        ui->cmbAssumption3->setCurrentIndex(s.assumption);
    ui->pbColumns->setText(stringFromStringList(s.Columns, columnCaptionLimit));
    updateVisibility();

    ui->leGelFile->setText(s.gelFile);
    ui->pbKey->setText(s.dbKey);
    ui->leTable->setText(s.dbTable);
    ui->leSCDFromDate->setText(s.SCDFrom);
    ui->leSCDToDate->setText(s.SCDTo);
    ui->leSCDCurrent->setText(s.SCDCurrent);
    ui->leSCDSeq->setText(s.SCDSeq);
    ui->leSCDActive->setText(s.SCDActive);
    ui->cmbConnection->setCurrentIndex(s.dbConnectionType);
    ui->stackedWidget->setCurrentIndex(s.dbConnectionType);

    if (GlobalParameters *gp = action->globalParameters) {
        if (gp->commonInitODBCCombo(ui->cmbODBCLink, s.odbcConnection))
            s.odbcConnection.clear();
        if (gp->commonInitOleDBCombo(ui->cmbOleDBLink, s.oledbConnection))
            s.oledbConnection.clear();
    }

    ui->leConnString->setText(s.oraConnectionString);
    ui->leOraUser->setText(s.oraUser);
    ui->leOraPassword->setText(s.oraPassword);
    ui->leHost->setText(s.pgHost);
    ui->lePort->setText(s.pgPort);
    ui->leDBName->setText(s.pgDB);
    ui->lePGLogin->setText(s.pgLogin);
    ui->lePGPassword->setText(s.pgPassword);
    watchUnsavableTexts();
    loading = false;
}

void Interface_ActionSCDWizard::watchUnsavableTexts()
{
    using S = SCDWizardSettings;
    auto *warning = new UnsavableTextWarning(ui->lblUnsavable);
    // The passwords are stored encrypted, a form that carries any character: they are not watched.
    const std::pair<QLineEdit *, QString S::*> editors[] = {
        {ui->leOmbrixFile, &S::ombrixFile},   {ui->leGelFile, &S::gelFile},
        {ui->leTable, &S::dbTable},           {ui->leSCDFromDate, &S::SCDFrom},
        {ui->leSCDToDate, &S::SCDTo},         {ui->leSCDCurrent, &S::SCDCurrent},
        {ui->leSCDSeq, &S::SCDSeq},           {ui->leSCDActive, &S::SCDActive},
        {ui->leConnString, &S::oraConnectionString}, {ui->leOraUser, &S::oraUser},
        {ui->leHost, &S::pgHost},             {ui->lePort, &S::pgPort},
        {ui->leDBName, &S::pgDB},             {ui->lePGLogin, &S::pgLogin},
    };
    for (const auto &[editor, member] : editors)
        warning->watch(editor, QString::fromLatin1(textSettingName(member)));
}

Interface_ActionSCDWizard::~Interface_ActionSCDWizard() = default;

void Interface_ActionSCDWizard::commitEdits()
{
    on_leOmbrixFile_textChanged(ui->leOmbrixFile->text());
    on_leGelFile_textChanged(ui->leGelFile->text());
    on_leTable_textChanged(ui->leTable->text());
    on_leSCDFromDate_textChanged(ui->leSCDFromDate->text());
    on_leSCDToDate_textChanged(ui->leSCDToDate->text());
    on_leSCDCurrent_textChanged(ui->leSCDCurrent->text());
    on_leSCDSeq_textChanged(ui->leSCDSeq->text());
    on_leSCDActive_textChanged(ui->leSCDActive->text());
    on_leConnString_textChanged(ui->leConnString->text());
    on_leOraUser_textChanged(ui->leOraUser->text());
    on_leOraPassword_textChanged(ui->leOraPassword->text());
    on_leHost_textChanged(ui->leHost->text());
    on_lePort_textChanged(ui->lePort->text());
    on_leDBName_textChanged(ui->leDBName->text());
    on_lePGLogin_textChanged(ui->lePGLogin->text());
    on_lePGPassword_textChanged(ui->lePGPassword->text());
}

void Interface_ActionSCDWizard::updateVisibility()
{
    SCDWizardSettings &s = action->settings;
    ui->cmbSource->setVisible(s.jobType == 0);
    ui->cmbSource2->setVisible(s.jobType != 0);
    ui->tabWidget->setTabEnabled(1, s.jobType != 0);

    ui->leSCDActive->setVisible(s.sourceType == 0);
    ui->labelSCDActive->setVisible(s.sourceType == 0);
    ui->labelAssumption->setVisible(s.sourceType != 0);

    QComboBox *const lists[] = {ui->cmbAssumption, ui->cmbAssumption2, ui->cmbAssumption3};
    const int listIndex = scdAssumptionList(s);
    QComboBox *shown = listIndex >= 0 ? lists[listIndex] : nullptr;
    for (QComboBox *combo : lists)
        combo->setVisible(combo == shown);

    if (keepSCDAssumptionWithinList(s)) {
        // Moving the combos runs their handlers; they must not store anything here.
        const bool wasLoading = loading;
        loading = true;
        ui->cmbAssumption->setCurrentIndex(0);
        ui->cmbAssumption2->setCurrentIndex(0);
        loading = wasLoading;
    }
    // The lists shown show what the settings hold, so that the graph generated from the settings is
    // the one the panel shows (after a change of SCD type the newly shown lists would otherwise keep
    // an older entry). Moving them stores nothing.
    {
        const bool wasLoading = loading;
        loading = true;
        for (QComboBox *source : {ui->cmbSource, ui->cmbSource2})
            if (s.sourceType >= 0 && s.sourceType < source->count())
                source->setCurrentIndex(s.sourceType);
        if (shown && s.assumption >= 0 && s.assumption < shown->count())
            shown->setCurrentIndex(s.assumption);
        loading = wasLoading;
    }
    const bool columnsShown = scdMonitoredColumnsUsed(s);
    ui->labelColumns->setVisible(columnsShown);
    ui->pbColumns->setVisible(columnsShown);
}

void Interface_ActionSCDWizard::storeText(QString &field, const QString &text)
{
    if (loading || field == text)
        return;
    field = text;
    MainUI::documentWasModified();
}

void Interface_ActionSCDWizard::on_leOmbrixFile_textChanged(const QString &text)
{
    storeText(action->settings.ombrixFile, text);
}

void Interface_ActionSCDWizard::on_pbBrowseA_clicked()
{
    GlobalParameters *gp = action->globalParameters;
    QString start = action->expandFile(action->settings.ombrixFile);
    if (start.isEmpty() && gp)
        start = gp->fileParameterDir();
    const QString name = tGetSaveFileName(gp, this, tr("Choose Ombrix file for save..."), start,
                                          tr("OMBRIX Files (*.ombrix);; All files (*.*)"));
    if (name.isEmpty())
        return;
    if (gp)
        gp->setFileParameterDir(name);
    ui->leOmbrixFile->setText(gp ? gp->contractFile(name) : name);
    MainUI::documentWasModified();
}

void Interface_ActionSCDWizard::on_cmbJob_currentIndexChanged(int index)
{
    if (loading || index < 0)
        return;
    action->settings.jobType = index;
    updateVisibility();
    MainUI::documentWasModified();
}

void Interface_ActionSCDWizard::on_cmbSource_currentIndexChanged(int index)
{
    if (loading || index < 0)
        return;
    action->settings.sourceType = index;
    updateVisibility();
    MainUI::documentWasModified();
}

void Interface_ActionSCDWizard::on_cmbSource2_currentIndexChanged(int index)
{
    ui->cmbSource->setCurrentIndex(index);
}

void Interface_ActionSCDWizard::assumptionChanged(int index)
{
    if (loading || index < 0)
        return;
    action->settings.assumption = index;
    updateVisibility();
    MainUI::documentWasModified();
}

void Interface_ActionSCDWizard::on_cmbAssumption_currentIndexChanged(int index)
{
    assumptionChanged(index);
}

void Interface_ActionSCDWizard::on_cmbAssumption2_currentIndexChanged(int index)
{
    assumptionChanged(index);
}

void Interface_ActionSCDWizard::on_cmbAssumption3_currentIndexChanged(int index)
{
    assumptionChanged(index);
}

void Interface_ActionSCDWizard::on_leGelFile_textChanged(const QString &text)
{
    storeText(action->settings.gelFile, text);
}

void Interface_ActionSCDWizard::on_pbBrowseG_clicked()
{
    GlobalParameters *gp = action->globalParameters;
    QString start = action->expandFile(action->settings.gelFile);
    if (start.isEmpty() && gp)
        start = gp->dataDirRead();
    const QString name = tGetOpenFileName(gp, this, tr("Choose Ombrix Gel file..."), start,
                                          tr("OMBRIX Gel Files (*.gel_ombrix);; All files (*.*)"));
    if (name.isEmpty())
        return;
    if (gp)
        gp->setFileParameterDir(name);
    ui->leGelFile->setText(gp ? gp->contractFile(name) : name);
    MainUI::documentWasModified();
}

void Interface_ActionSCDWizard::on_pbKey_clicked()
{
    bool ok = false;
    const QString name =
        MainUI::selectColumn(this, MainUI::editedGraph(), action->settings.dbKey, 0, action, &ok, nullptr);
    if (!ok || name == action->settings.dbKey)
        return;
    action->settings.dbKey = name;
    ui->pbKey->setText(name);
    MainUI::documentWasModified();
}

void Interface_ActionSCDWizard::on_leTable_textChanged(const QString &text)
{
    storeText(action->settings.dbTable, text);
}

void Interface_ActionSCDWizard::on_pbColumns_clicked()
{
    bool ok = false;
    SCDWizardSettings &s = action->settings;
    const QStringList chosen = MainUI::selectColumn(this, MainUI::editedGraph(), s.Columns, 0, action, &ok, nullptr);
    if (!ok)
        return;
    s.Columns.clear();
    for (const QString &name : chosen)
        if (!isSCDColumn(s, name))
            s.Columns.append(name);
    ui->pbColumns->setText(stringFromStringList(s.Columns, columnCaptionLimit));
    MainUI::documentWasModified();
}

void Interface_ActionSCDWizard::on_leSCDFromDate_textChanged(const QString &text)
{
    storeText(action->settings.SCDFrom, text);
}

void Interface_ActionSCDWizard::on_leSCDToDate_textChanged(const QString &text)
{
    storeText(action->settings.SCDTo, text);
}

void Interface_ActionSCDWizard::on_leSCDCurrent_textChanged(const QString &text)
{
    storeText(action->settings.SCDCurrent, text);
}

void Interface_ActionSCDWizard::on_leSCDSeq_textChanged(const QString &text)
{
    storeText(action->settings.SCDSeq, text);
}

void Interface_ActionSCDWizard::on_leSCDActive_textChanged(const QString &text)
{
    storeText(action->settings.SCDActive, text);
}

void Interface_ActionSCDWizard::on_cmbConnection_currentIndexChanged(int index)
{
    if (loading || index < 0)
        return;
    action->settings.dbConnectionType = index;
    ui->stackedWidget->setCurrentIndex(index);
    MainUI::documentWasModified();
}

void Interface_ActionSCDWizard::on_cmbODBCLink_currentIndexChanged(int)
{
    if (!loading)
        storeText(action->settings.odbcConnection, ui->cmbODBCLink->currentText());
}

void Interface_ActionSCDWizard::on_cmbOleDBLink_currentIndexChanged(int)
{
    if (!loading)
        storeText(action->settings.oledbConnection, ui->cmbOleDBLink->currentText());
}

void Interface_ActionSCDWizard::refillConnectionCombo(bool oleDB)
{
    GlobalParameters *gp = action->globalParameters;
    SCDWizardSettings &s = action->settings;
    const int chosen = oleDB ? MainUI::editOleDBConnection(this, gp) : MainUI::editODBCConnection(this, gp);
    QComboBox *combo = oleDB ? ui->cmbOleDBLink : ui->cmbODBCLink;
    QString &name = oleDB ? s.oledbConnection : s.odbcConnection;
    if (gp) {
        // Refilling moves the combo; its handler must not store the transient entries.
        const bool wasLoading = loading;
        loading = true;
        const bool missing = oleDB ? gp->commonInitOleDBCombo(combo, name) : gp->commonInitODBCCombo(combo, name);
        loading = wasLoading;
        if (missing)
            name.clear();
    }
    if (chosen >= 0)
        combo->setCurrentIndex(chosen);
}

void Interface_ActionSCDWizard::on_pbManageODBC_clicked()
{
    refillConnectionCombo(false);
}

void Interface_ActionSCDWizard::on_pbManageOleDB_clicked()
{
    refillConnectionCombo(true);
}

void Interface_ActionSCDWizard::on_leConnString_textChanged(const QString &text)
{
    storeText(action->settings.oraConnectionString, text);
}

void Interface_ActionSCDWizard::on_leOraUser_textChanged(const QString &text)
{
    storeText(action->settings.oraUser, text);
}

void Interface_ActionSCDWizard::on_leOraPassword_textChanged(const QString &text)
{
    storeText(action->settings.oraPassword, text);
}

void Interface_ActionSCDWizard::on_leHost_textChanged(const QString &text)
{
    storeText(action->settings.pgHost, text);
}

void Interface_ActionSCDWizard::on_lePort_textChanged(const QString &text)
{
    storeText(action->settings.pgPort, text);
}

void Interface_ActionSCDWizard::on_leDBName_textChanged(const QString &text)
{
    storeText(action->settings.pgDB, text);
}

void Interface_ActionSCDWizard::on_lePGLogin_textChanged(const QString &text)
{
    storeText(action->settings.pgLogin, text);
}

void Interface_ActionSCDWizard::on_lePGPassword_textChanged(const QString &text)
{
    storeText(action->settings.pgPassword, text);
}

namespace {
UpdateClassWidget *createSCDWizardPanel(QWidget *parent, SCDWizard *action)
{
    return new Interface_ActionSCDWizard(parent, action);
}
} // namespace

void registerSCDWizardPanel()
{
    SCDWizard::setPanelFactory(&createSCDWizardPanel);
}
