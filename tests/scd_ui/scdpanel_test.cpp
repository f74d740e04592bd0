#include "standins/ombrixcore/globalparameters.h"
#include "scd/ui/interface_actionscdwizard.h"
#include "standins/ombrixcore/mainui.h"
#include "scd/scdgenerator.h"
#include "scd/scdwizard.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct ScdPanel
{
    GlobalParameters gp;
    std::unique_ptr<SCDWizard> action;
    std::unique_ptr<Interface_ActionSCDWizard> panel;

    explicit ScdPanel(const std::function<void(SCDWizardSettings &)> &setup = {})
    {
        ConnectionDef odbc;
        odbc.name = QStringLiteral("warehouse");
        gp.odbcConnections.append(odbc);
        action = std::make_unique<SCDWizard>(XMLNode::emptyNode(), &gp);
        if (setup)
            setup(action->settings);
        MainUI::resetCounters();
        panel = std::make_unique<Interface_ActionSCDWizard>(nullptr, action.get());
        panel->show();
    }
    template <typename W> W *find(const char *name) const
    {
        W *w = panel->findChild<W *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    bool shown(const char *name) const { return !find<QWidget>(name)->isHidden(); }
    const SCDWizardSettings &s() const { return action->settings; }
};

QStringList warnings;
void collect(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    if (type == QtWarningMsg)
        warnings << msg;
}

} // namespace

TEST(SCDWizardPanel, OpeningReportsNothingAndConnectsEverySlot)
{
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    ScdPanel p([](SCDWizardSettings &s) {
        s.jobType = 1;
        s.sourceType = 1;
        s.assumption = 2;
        s.dbConnectionType = 3;
        s.pgLogin = "loader";
    });
    qInstallMessageHandler(previous);
    for (const QString &w : std::as_const(warnings))
        EXPECT_FALSE(w.contains("connectSlotsByName")) << w.toStdString();
    EXPECT_EQ(MainUI::documentModifiedCount(), 0);
    EXPECT_EQ(p.find<QLineEdit>("lePGLogin")->text(), "loader");
    EXPECT_EQ(p.find<QStackedWidget>("stackedWidget")->currentIndex(), 3);
    EXPECT_EQ(p.panel->windowTitle(), "Interface_ActionSCDWizard");
    // The third entries of the delta lists end with a blank.
    EXPECT_TRUE(p.find<QComboBox>("cmbAssumption")->itemText(2).endsWith(' '));
    EXPECT_TRUE(p.find<QComboBox>("cmbAssumption2")->itemText(2).endsWith(' '));
    EXPECT_EQ(p.find<QComboBox>("cmbAssumption2")->count(), 5);
}

TEST(SCDWizardPanel, InsertOnlySourceShowsItsOwnListAndHidesColumns)
{
    ScdPanel p([](SCDWizardSettings &s) { s.sourceType = 2; });
    EXPECT_EQ(p.find<QComboBox>("cmbSource")->currentIndex(), 2);
    EXPECT_TRUE(p.shown("cmbAssumption3"));
    EXPECT_FALSE(p.shown("cmbAssumption"));
    EXPECT_FALSE(p.shown("cmbAssumption2"));
    EXPECT_TRUE(p.shown("pbKey"));
    EXPECT_FALSE(p.shown("pbColumns"));
    EXPECT_FALSE(p.shown("labelColumns"));
    EXPECT_FALSE(p.find<QTabWidget>("tabWidget")->isTabEnabled(1));
}

TEST(SCDWizardPanel, SwitchingTypeResetsAnAssumptionTheNewListLacks)
{
    ScdPanel p([](SCDWizardSettings &s) {
        s.jobType = 1;
        s.sourceType = 1;
        s.assumption = 4;
    });
    EXPECT_EQ(p.find<QComboBox>("cmbAssumption2")->currentIndex(), 4);
    EXPECT_TRUE(p.shown("cmbAssumption2"));
    EXPECT_FALSE(p.shown("pbColumns"));
    p.find<QComboBox>("cmbJob")->setCurrentIndex(0);
    EXPECT_EQ(p.s().jobType, 0);
    EXPECT_TRUE(p.shown("cmbAssumption"));
    EXPECT_FALSE(p.shown("cmbAssumption2"));
    EXPECT_EQ(p.s().assumption, 0);
    EXPECT_TRUE(p.shown("pbColumns"));
    EXPECT_EQ(MainUI::documentModifiedCount(), 1);
}

TEST(SCDWizardPanel, StoredJobTypeBeyondTheListsPicksTheListOfItsNumber)
{
    // The delta list shown is list number jobType + 1: 2 selects the third list, others none.
    struct Case
    {
        int jobType;
        const char *shown;
    };
    for (const Case c : {Case{2, "cmbAssumption3"}, Case{3, nullptr}, Case{-1, nullptr}}) {
        ScdPanel p([&](SCDWizardSettings &s) {
            s.jobType = c.jobType;
            s.sourceType = 1;
        });
        for (const char *combo : {"cmbAssumption", "cmbAssumption2", "cmbAssumption3"})
            EXPECT_EQ(p.shown(combo), c.shown != nullptr && qstrcmp(combo, c.shown) == 0)
                << "jobType " << c.jobType << ", " << combo;
    }
}

TEST(SCDWizardPanel, FullTableSourceShowsTheActiveColumn)
{
    ScdPanel p;
    EXPECT_TRUE(p.shown("leSCDActive"));
    EXPECT_TRUE(p.shown("labelSCDActive"));
    EXPECT_FALSE(p.shown("labelAssumption"));
    for (const char *c : {"cmbAssumption", "cmbAssumption2", "cmbAssumption3"})
        EXPECT_FALSE(p.shown(c)) << c;
    p.find<QComboBox>("cmbSource")->setCurrentIndex(1);
    EXPECT_EQ(p.s().sourceType, 1);
    EXPECT_FALSE(p.shown("leSCDActive"));
    EXPECT_TRUE(p.shown("labelAssumption"));
    EXPECT_TRUE(p.shown("cmbAssumption"));
}

TEST(SCDWizardPanel, SecondSourceListForwardsOnlyRealChanges)
{
    ScdPanel p([](SCDWizardSettings &s) { s.jobType = 1; });
    auto *second = p.find<QComboBox>("cmbSource2");
    EXPECT_TRUE(p.shown("cmbSource2"));
    EXPECT_FALSE(p.shown("cmbSource"));
    second->setCurrentIndex(0);   // already shown: no change signal, nothing stored
    EXPECT_EQ(MainUI::documentModifiedCount(), 0);
    second->setCurrentIndex(1);
    EXPECT_EQ(p.s().sourceType, 1);
    EXPECT_EQ(p.find<QComboBox>("cmbSource")->currentIndex(), 1);
    EXPECT_EQ(MainUI::documentModifiedCount(), 1);
}

TEST(SCDWizardPanel, ConnectionsAndTextFields)
{
    ScdPanel p([](SCDWizardSettings &s) { s.odbcConnection = "gone"; });
    EXPECT_TRUE(p.s().odbcConnection.isEmpty());   // no longer names a connection of the graph
    EXPECT_EQ(MainUI::documentModifiedCount(), 0);

    p.find<QComboBox>("cmbConnection")->setCurrentIndex(2);
    EXPECT_EQ(p.s().dbConnectionType, 2);
    EXPECT_EQ(p.find<QStackedWidget>("stackedWidget")->currentIndex(), 2);
    EXPECT_EQ(MainUI::documentModifiedCount(), 1);

    auto *user = p.find<QLineEdit>("leOraUser");
    QTest::keyClicks(user, "ab");
    EXPECT_EQ(p.s().oraUser, "ab");
    EXPECT_EQ(MainUI::documentModifiedCount(), 3);   // stored at each change
    EXPECT_EQ(p.find<QLineEdit>("leOraPassword")->echoMode(), QLineEdit::Password);
    p.panel->commitEdits();
    EXPECT_EQ(MainUI::documentModifiedCount(), 3);
}

namespace {

// The template the panel shows: the visible source list's entry and the visible assumption list's
// entry (none shown: entry 0), read back from the widgets alone.
QString templateShown(const ScdPanel &p)
{
    const char *sourceList = p.shown("cmbSource") ? "cmbSource" : "cmbSource2";
    const int source = p.find<QComboBox>(sourceList)->currentIndex();
    int assumption = 0;
    for (const char *list : {"cmbAssumption", "cmbAssumption2", "cmbAssumption3"})
        if (p.shown(list))
            assumption = p.find<QComboBox>(list)->currentIndex();
    return scdTemplateName(source, assumption);
}

} // namespace

// Every stored state (SCD type, source kind, assumption), as opened and after switching the SCD type
// with the job list: the lists shown give the template the settings give, so the generated graph is
// the one the panel shows.
TEST(SCDWizardPanel, ShownSourceAndAssumptionAreTheOnesTheGraphIsMadeFrom)
{
    for (int job = 0; job <= 1; ++job) {
        for (int source = 0; source <= 2; ++source) {
            for (int assumption = 0; assumption <= 4; ++assumption) {
                SCOPED_TRACE(QStringLiteral("job %1, source %2, assumption %3").arg(job).arg(source).arg(assumption).toStdString());
                ScdPanel p([&](SCDWizardSettings &s) {
                    s.jobType = job;
                    s.sourceType = source;
                    s.assumption = assumption;
                });
                EXPECT_EQ(templateShown(p), scdTemplateName(p.s().sourceType, p.s().assumption));
                EXPECT_EQ(MainUI::documentModifiedCount(), 0);
                auto *jobs = p.find<QComboBox>("cmbJob");
                jobs->setCurrentIndex(1 - job);
                EXPECT_EQ(p.s().jobType, 1 - job);
                EXPECT_EQ(p.s().sourceType, source);   // switching the type keeps the source kind
                EXPECT_EQ(templateShown(p), scdTemplateName(p.s().sourceType, p.s().assumption));
            }
        }
    }
}
