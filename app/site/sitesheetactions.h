#pragma once

// The Site window's sheets both ways: "New site from template..." writes a sheet to start from
// and opens it; "Export as-built..." writes the open site as its readers were last sent it. And
// the question a site file with no history of its own asks once, when another state beside it
// knows its readers: go on with that one, or start anew. The sheets and the search are the
// core's; this holds the buttons, the dialogs and the remembered answers.

#include "settings/settingslocation.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QPushButton;
class QWidget;

namespace lanvor {

class Confirmation;
class ErrorDisplay;
class SiteSession;
class SiteWindow;

class SiteSheetActions : public QObject
{
    Q_OBJECT
public:
    // Where a sheet is saved; nullopt when the operator cancels.
    using SaveDialog =
        std::function<std::optional<QString>(QWidget *parent, const QString &suggested)>;

    // languageIndex: the caption language, which the sheets' headers are written in.
    SiteSheetActions(SiteWindow *window,
                     std::function<int()> languageIndex,
                     ErrorDisplay *errors = nullptr);

    QPushButton *templateButton() const { return m_template; }
    QPushButton *exportButton() const { return m_export; }
    // Tests stand in for the desktop's save dialogs.
    void setSaveDialog(SaveDialog dialog) { m_saveDialog = std::move(dialog); }
    void rememberHistoriesIn(const SettingsLocation &settings) { m_histories = settings; }

    // Shows the template dialog and opens the sheet it writes; the dialog is handed to shown
    // first when set (a screenshot, a test), and then accepted or not as the test decides.
    void newFromTemplate();
    // Writes the open site as built to the file the operator chooses; the path, or empty.
    QString exportAsBuilt();

    // The state the site file at path is to be read with: what the operator chose for it, else,
    // when its own has no history and another beside it knows readerKeys, what they choose
    // now (asked through confirmation, and remembered); empty for its own.
    QString stateFor(const SiteSession &session, Confirmation *confirmation);

    void updateButtons(bool usable, bool applying);
    void retranslate();

    std::function<void(QWidget *dialog)> dialogShown;

private:
    SiteWindow *m_window = nullptr;
    std::function<int()> m_languageIndex;
    ErrorDisplay *m_errors = nullptr;
    SaveDialog m_saveDialog;
    std::optional<SettingsLocation> m_histories;
    QHash<QString, QString> m_asked; // the answers of this run, by site file
    QPushButton *m_template = nullptr;
    QPushButton *m_export = nullptr;
};

} // namespace lanvor
