// The program's dialogs.
#include "dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/ui/services.h"
#include "qt-text.h"
#include "velmora/model/ini.h"
#include "windows.h"

namespace velmora::app {

namespace {

// The file is opened anew on each call and returned by value, so a dialog takes its texts from
// what the context says at that moment. An error raised by the opening passes through to whoever
// builds or shows the dialog.
model::StringFile openStrings(const model::ProgramContext& context) {
    model::StringFile strings(context);
    strings.openStringFile();
    return strings;
}

// OK and Cancel buttons with the string file's texts.
QDialogButtonBox* okCancel(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel) {
    auto* buttons = new QDialogButtonBox(dialog);
    // Both buttons start without text, and the caller labels them through the two pointers. The
    // roles do the wiring: AcceptRole leads to accepted and RejectRole to rejected. The buttons
    // belong to the dialog, so the pointers hold only as long as it lives.
    ok = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    cancel = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace

// ----- progress box

ProgressTexts ProgressTexts::load(const model::ProgramContext& context) {
    const model::StringFile strings = openStrings(context);
    // The order must follow the fields of ProgressTexts (caption, reading, writing); two swapped
    // entries would still compile and show the wrong message.
    return {strings.getString("IDS_TITLE_MAIN"), strings.getString("IDS_MSG_READDATA"),
            strings.getString("IDS_MSG_WRITEDATA")};
}

// The window flags name a title bar but no close button, so the box is meant to be taken down by
// the program. The texts are copied in, so no string file is opened here; caption and text stay
// empty until showCaption and showText are called.
ProgressBox::ProgressBox(int templateId, const ProgressTexts& texts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_texts(texts),
      m_text(new QLabel(this)) {
    setModal(false);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    QFont font = m_text->font();
    if (templateId == 150) {
        font.setBold(true);
    } else if (templateId == 151) {
        // Relative to the font in use: 10 points become 12.5.
        font.setPointSizeF(font.pointSizeF() * 1.25);
    }
    m_text->setFont(font);
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize); // no maximise
    layout->addWidget(m_text);
    setMinimumSize(260, 100);
}

void ProgressBox::showCaption() {
    setWindowTitle(Q(m_texts.caption));
}

void ProgressBox::showText(int mode) {
    m_text->setText(Q(mode == 2 ? m_texts.writing : m_texts.reading));
}

QString ProgressBox::text() const {
    return m_text->text();
}

// ----- About box

AboutDialog::AboutDialog(const model::ProgramContext& context, QWidget* parent)
    : QDialog(parent, shell::dialogFrameFlags()), m_version(new QLabel(this)),
      m_notice(new QLabel(this)) {
    const model::StringFile strings = openStrings(context);
    // These three texts are fetched with getVersionString, unlike the other dialogs' texts, which
    // go through getString.
    m_version->setText(Q(strings.getVersionString("STR_VER_VERSION")));
    m_notice->setText(Q(strings.getVersionString("STR_VER_COPYRIGHT")));
    setWindowTitle(Q(strings.getVersionString("STR_VER_TITLE")));

    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
    auto* texts = new QVBoxLayout;
    texts->addWidget(m_version);
    texts->addWidget(m_notice);
    auto* row = new QHBoxLayout;
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    // The standard button brings its own label from Qt, so no string is read for it.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize); // no maximise
    layout->addLayout(row);
    layout->addWidget(buttons);
}

QString AboutDialog::versionLine() const {
    return m_version->text();
}

QString AboutDialog::noticeLine() const {
    return m_notice->text();
}

// ----- printer choice

PrinterSelectDialog::PrinterSelectDialog(const model::ProgramContext& context,
                                         const model::PrinterChoice& choice, QWidget* parent)
    : QDialog(parent, shell::dialogFrameFlags()), m_list(new QComboBox(this)) {
    const model::StringFile strings = openStrings(context);
    setWindowTitle(Q(strings.getString("IDS_TITLE_MAIN")));
    auto* prompt = new QLabel(Q(strings.getString("IDS_MSG_PRINTERSELECT")), this);
    prompt->setWordWrap(true);
    prompt->setBuddy(m_list);
    for (const std::string& printer : choice.printers) {
        m_list->addItem(Q(printer));
    }
    // The entries were added in the order of choice.printers, so the index into that list is also
    // the row: 2 selects the third printer. Sorting the box or skipping a printer above would
    // break this match.
    m_list->setCurrentIndex(static_cast<int>(choice.preselected));
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QDialogButtonBox* buttons = okCancel(this, ok, cancel);
    ok->setText(Q(strings.getString("IDS_BTN_OK")));
    cancel->setText(Q(strings.getString("IDS_BTN_CANCEL")));
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize); // no maximise
    layout->addWidget(prompt);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    setMinimumWidth(320);
}

// The name is read back from the entry's text, so an entry has to show the bare printer name with
// nothing added. With no entry selected the text is empty.
std::string PrinterSelectDialog::getSelectedPrinter() const {
    return S(m_list->currentText());
}

// ----- device password

PasswordDialog::PasswordDialog(const model::ProgramContext& context, QWidget* parent)
    : QDialog(parent, shell::dialogFrameFlags()), m_context(context), m_prompt(new QLabel(this)),
      m_edit(new QLineEdit(this)) {
    // Only the layout is built here; prompt, caption and button labels stay empty until loadTexts.
    // The context is kept by reference and must outlive the dialog.
    m_prompt->setAlignment(Qt::AlignCenter);
    m_prompt->setBuddy(m_edit);
    m_edit->setEchoMode(QLineEdit::Password);
    QDialogButtonBox* buttons = okCancel(this, m_ok, m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize); // no maximise
    layout->addWidget(m_prompt);
    layout->addWidget(m_edit);
    layout->addWidget(buttons);
    setMinimumWidth(280);
}

void PasswordDialog::loadTexts() {
    const model::StringFile strings = openStrings(m_context);
    // Kept as a member because showMessage uses it as its caption; before the first loadTexts that
    // caption is empty.
    m_caption = strings.getString("IDS_TITLE_MAIN");
    setWindowTitle(Q(m_caption));
    m_prompt->setText(Q(strings.getString("IDS_INPUTPASS")));
    m_ok->setText(Q(strings.getString("IDS_BTN_OK")));
    m_cancel->setText(Q(strings.getString("IDS_BTN_CANCEL")));
}

// The same dialog object serves repeated attempts, so the last text is still in the edit and is
// selected for overtyping. OK with an empty edit returns an empty string, which differs from the
// missing value returned for Cancel.
std::optional<std::string> PasswordDialog::askPassword() {
    loadTexts();
    m_edit->selectAll();
    m_edit->setFocus();
    if (exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return S(m_edit->text());
}

// Without this the password would stay in the reused edit and stand there again at the next
// askPassword.
void PasswordDialog::forget() {
    m_edit->clear();
}

void PasswordDialog::showMessage(const std::string& key) {
    // The message is looked up in a newly opened string file, while the caption is the one the
    // last loadTexts stored.
    const model::StringFile strings = openStrings(m_context);
    platform::ui::services().messageBox(nullptr, strings.getString(key), m_caption,
                                        platform::ui::kMbOk);
}

} // namespace velmora::app
