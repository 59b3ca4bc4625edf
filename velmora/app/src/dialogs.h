// The program's dialogs: the progress box shown while the printer is read, the About box, the
// printer choice of a start without a command line, and the device password dialog of the
// administrator mode. Every text comes from the string file chosen for the printer.
#pragma once

#include <QDialog>

#include <optional>
#include <string>

#include "velmora/device/password.h"
#include "velmora/model/printers.h"
#include "velmora/model/program.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora::app {

// The texts of the progress box (CMsgDlg::loadTexts).
struct ProgressTexts {
    std::string caption; // IDS_TITLE_MAIN
    std::string reading; // IDS_MSG_READDATA
    std::string writing; // IDS_MSG_WRITEDATA
    // Opens the string file (raising its errors) and reads the three texts.
    static ProgressTexts load(const model::ProgramContext& context);
};

// The modeless progress box (CMsgDlg): one centred text. The template number chooses its font:
// 132 the standard one, 150 bold, 151 larger.
class ProgressBox : public QDialog {
    Q_OBJECT
public:
    ProgressBox(int templateId, const ProgressTexts& texts, QWidget* parent = nullptr);
    void showCaption();
    // The writing text for mode 2, the reading text for every other mode.
    void showText(int mode);
    QString text() const;

private:
    ProgressTexts m_texts;
    QLabel* m_text;
};

// The About box: the string file's version line, notice line and title.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(const model::ProgramContext& context, QWidget* parent = nullptr);
    QString versionLine() const;
    QString noticeLine() const;

private:
    QLabel* m_version;
    QLabel* m_notice;
};

// The printer choice (CPrinterSelectDlg): the supported printers, the stored one preselected.
class PrinterSelectDialog : public QDialog {
    Q_OBJECT
public:
    PrinterSelectDialog(const model::ProgramContext& context, const model::PrinterChoice& choice,
                        QWidget* parent = nullptr);
    // The printer of the selected entry.
    std::string getSelectedPrinter() const;
    QComboBox* list() const { return m_list; }

private:
    QComboBox* m_list;
};

// The device password dialog (CPasswordInputDlg): the typed password is certified by the
// administrator entry of the printer connection, which asks again after a wrong password.
class PasswordDialog : public QDialog, public device::PasswordPrompt {
    Q_OBJECT
public:
    explicit PasswordDialog(const model::ProgramContext& context, QWidget* parent = nullptr);

    // Shows the dialog modally; the typed text after OK, nothing after Cancel. After a failed
    // attempt the text stays, selected, for another try.
    std::optional<std::string> askPassword() override;
    // A message of the string file under the IDS_TITLE_MAIN caption.
    void showMessage(const std::string& key) override;
    // Clears the typed text once the entry is over: the password is kept with the port only.
    void forget();
    QLineEdit* edit() const { return m_edit; }
    // Reads the texts of the string file (each showing does).
    void loadTexts();

private:
    const model::ProgramContext& m_context;
    std::string m_caption;
    QLabel* m_prompt;
    QLineEdit* m_edit;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

} // namespace velmora::app
