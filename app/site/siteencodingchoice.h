#pragma once

// What the open site file was read as, and the choice of another encoding: a file the detector
// read wrong is put right here, and the choice is kept for that file.

#include <QString>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;

namespace lanvor {

struct SiteFile;

// "Read as GB18030 (confidence 80%)", or without the confidence when the encoding was not
// guessed (a BOM, valid UTF-8, the operator's choice).
QString siteEncodingText(const QString &encoding, std::optional<int> confidence);

class SiteEncodingChoice : public QWidget
{
    Q_OBJECT
public:
    explicit SiteEncodingChoice(QWidget *parent = nullptr);

    // file as read (null: none open), chosen the encoding it was asked to be read in (empty:
    // decided from its bytes).
    void showFile(const SiteFile *file, const QString &chosen);

    QLabel *readLabel() const { return m_read; }
    QComboBox *box() const { return m_box; }

Q_SIGNALS:
    // The operator chose an encoding; empty: decided from the bytes.
    void encodingChosen(const QString &encoding);

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    QLabel *m_read = nullptr;
    QLabel *m_boxLabel = nullptr;
    QComboBox *m_box = nullptr;
    QString m_encoding; // as read; empty when nothing is
    std::optional<int> m_confidence;
    QString m_chosen;
};

} // namespace lanvor
