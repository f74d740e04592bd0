// The SCDWizard action: when its graph runs, it writes a new graph file that uploads a .gel file into a
// database table as a type 1 or type 2 slowly changing dimension (the generator is scdgenerator.h).
// The host owns the action; the action owns its settings and keeps no run-time state.
#pragma once
#include "standins/ombrixcore/actionitem.h"
#include "scdwizardsettings.h"

class QPixmap;
class QTextStream;

class SCDWizard : public ActionItem
{
public:
    // Either argument may be empty or null (the factory passes an empty node and no GlobalParameters).
    // Reads every setting from the node; nothing is validated.
    SCDWizard(XMLNode node, GlobalParameters *globalParameters);

    const char *typeName() const override;
    UpdateClassWidget *createInterface(QWidget *parent) override;
    QPixmap *getIcon(double size) override;
    QString getDescription() const override;
    void openHelpPage() override;
    QStringList getCategories() const override;
    QStringList getKeywords() const override;
    // The host's start tag, then every setting that differs from its default, passwords encrypted.
    void saveXML(QTextStream &out, const QString &hostText) override;
    bool prepareRun() override;
    int close() override;
    void setRunFunction() override;   // stores generateSCDGraph
    ~SCDWizard() override;
    ActionItem *newInstance(XMLNode node, GlobalParameters *globalParameters) override;

    // The panel is built by the user-interface library, which registers its factory here; without one,
    // createInterface returns null.
    using PanelFactory = UpdateClassWidget *(*)(QWidget *parent, SCDWizard *action);
    static void setPanelFactory(PanelFactory factory);

    SCDWizardSettings settings;
};

// The attribute name of a text setting, as the file (and a refused save) names it; null for a member
// that is not one.
const char *textSettingName(QString SCDWizardSettings::*member);
