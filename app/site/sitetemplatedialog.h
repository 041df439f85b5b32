#pragma once

// "New site from template...": the language of the sheet's header and where to save it. The
// sheet itself is the core's (siteTemplate()); the Site window opens it once it is written.

#include <QDialog>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lanvor {

class SiteTemplateDialog : public QDialog
{
    Q_OBJECT
public:
    // Where Browse... asks for the file; nullopt when the operator cancels.
    using SaveDialog =
        std::function<std::optional<QString>(QWidget *parent, const QString &suggested)>;

    // languageIndex: the caption language the sheet starts in; suggested: the file offered.
    SiteTemplateDialog(int languageIndex, const QString &suggested, QWidget *parent = nullptr);

    void setSaveDialog(SaveDialog dialog) { m_saveDialog = std::move(dialog); }
    int languageIndex() const;
    QString path() const;

    QComboBox *languageBox() const { return m_language; }
    QLineEdit *pathEdit() const { return m_path; }
    QPushButton *browseButton() const { return m_browse; }
    QLabel *errorLabel() const { return m_error; }

    // Writes the sheet and closes; an error it cannot write is said in the dialog, which stays.
    void accept() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void browse();

    SaveDialog m_saveDialog;
    QLabel *m_languageLabel = nullptr;
    QComboBox *m_language = nullptr;
    QLabel *m_pathLabel = nullptr;
    QLineEdit *m_path = nullptr;
    QPushButton *m_browse = nullptr;
    QLabel *m_error = nullptr;
};

} // namespace lanvor
