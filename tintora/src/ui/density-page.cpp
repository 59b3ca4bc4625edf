// The density adjustment page's widgets.
#include "density-page.h"

#include <QLineEdit>
#include <QPushButton>

#include "lang/ids.h"
#include "templates.h"

namespace tintora::ui {

// Links the density page's controls with its logic: clicks and file-name changes go to
// DensityPage, which reads and updates the page through the DensityView methods below. m_curves
// has to stay declared before m_logic, since the logic is handed the curves while it is built and
// is destroyed before them.
DensityPageWidget::DensityPageWidget(QWidget* parent, DeviceAccess& device,
                                     const std::string& address)
    : QWidget(parent), m_logic(std::make_unique<DensityPage>(*this, device, m_curves, address)) {
    shell::LoadedTemplate loaded = buildPage(lang::kPageDensityPage, this);
    m_adjust = controlOf<QPushButton>(loaded, 1000);
    m_browse = controlOf<QPushButton>(loaded, 1003);
    m_send = controlOf<QPushButton>(loaded, 1004);
    m_file = controlOf<QLineEdit>(loaded, 1050);
    onClicked(m_adjust, this, [this] { m_logic->onAdjust(); });
    onClicked(m_browse, this, [this] { m_logic->onBrowse(); });
    onClicked(m_send, this, [this] { m_logic->onSendFile(); });
    if (m_file) {
        // textChanged also fires for setText, so a new name put in by setFileName reaches the
        // logic just as typing does.
        connect(m_file, &QLineEdit::textChanged, this, [this] { m_logic->onFileNameChanged(); });
    }
}

void DensityPageWidget::setUp() {
    m_logic->setUp();
}

void DensityPageWidget::setAdjustEnabled(bool enabled) {
    setEnabledIf(m_adjust, enabled);
}

void DensityPageWidget::setBrowseEnabled(bool enabled) {
    setEnabledIf(m_browse, enabled);
}

void DensityPageWidget::setSendEnabled(bool enabled) {
    setEnabledIf(m_send, enabled);
}

std::string DensityPageWidget::fileName() {
    // Without the field the name reads as empty, the same as a field left blank.
    return m_file ? m_file->text().toStdString() : std::string();
}

void DensityPageWidget::setFileName(const std::string& name) {
    if (m_file) {
        m_file->setText(fromUtf8(name));
    }
}

HWND DensityPageWidget::owner() {
    return handleOf(this);
}

} // namespace tintora::ui
