// The colour adjustment page's widgets.
#include "colour-page.h"

#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>

#include "lang/ids.h"
#include "preview.h"
#include "templates.h"
#include "tools/ini.h"

namespace tintora::ui {

namespace {

// Builds the colour page from its template and links the controls with the page logic. User input
// goes to ColourPage, which answers through the ColourView methods here to set sliders, fields,
// buttons and previews. The picture is loaded once in setUp, and each preview is computed afresh
// from it, so successive changes do not add up. Controls that the template lacks stay null and are
// skipped where they are used directly.
constexpr int kPreviewLeft = 25;
constexpr const char* kPictureFile = "ColorImage.bmp";

} // namespace

// The logic receives this view before any control pointer is initialised, so its constructor must
// not call the view's methods.
ColourPageWidget::ColourPageWidget(QWidget* parent, DeviceAccess& device,
                                   const std::string& address)
    : QWidget(parent), m_logic(std::make_unique<ColourPage>(*this, device, address)) {
    shell::LoadedTemplate loaded = buildPage(lang::kPageColourPage, this);
    m_hueSlider = controlOf<QSlider>(loaded, 1125);
    m_saturationSlider = controlOf<QSlider>(loaded, 1126);
    m_hueEdit = controlOf<QLineEdit>(loaded, 1050);
    m_saturationEdit = controlOf<QLineEdit>(loaded, 1051);
    m_devicePreview = controlOf<QLabel>(loaded, 1130);
    m_editedPreview = controlOf<QLabel>(loaded, 1131);
    m_restore = controlOf<QPushButton>(loaded, 1000);
    m_apply = controlOf<QPushButton>(loaded, 1001);

    for (Channel c : {Channel::Hue, Channel::Saturation}) {
        if (QSlider* s = slider(c)) {
            s->setRange(-100, 100);
            s->setTickInterval(10);
            s->setTickPosition(QSlider::TicksBelow);
            s->setPageStep(10);
            // Connected after the range is set, so preparing the slider does not reach the logic.
            connect(s, &QSlider::valueChanged, this,
                    [this, c](int position) { m_logic->onSliderMoved(c, position); });
        }
        if (QLineEdit* e = edit(c)) {
            // textEdited fires for the user's typing and not for setText, so showEdit can write
            // the field without a signal blocker.
            connect(e, &QLineEdit::textEdited, this, [this, c](const QString& value) {
                m_logic->onEditChanged(c, value.toStdString());
            });
        }
    }
    for (QLabel* preview : {m_devicePreview, m_editedPreview}) {
        if (preview) {
            preview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            preview->setContentsMargins(kPreviewLeft, 0, 0, 0);
        }
    }
    onClicked(m_restore, this, [this] { m_logic->onRestore(); });
    onClicked(m_apply, this, [this] { m_logic->onApply(); });
}

void ColourPageWidget::setUp() {
    char path[4096] = {};
    GetFilePath(kPictureFile, path, sizeof path);
    // Loaded before the logic's set-up, because without a picture every draw returns false.
    m_picture = path[0] ? image::loadPicture(path) : std::nullopt;
    if (m_logic->setUp()) {
        // Posted with a zero delay, so setUp returns before the device is read. With this widget
        // as context, Qt drops the call if the widget is gone by then.
        QTimer::singleShot(0, this, [this] { m_logic->reloadFromDevice(); });
    }
}

void ColourPageWidget::showSlider(Channel channel, int value) {
    if (QSlider* s = slider(channel)) {
        // setValue emits valueChanged, which would report the logic's own value back to it as a
        // slider move.
        QSignalBlocker block(s);
        s->setValue(value);
    }
}

void ColourPageWidget::showEdit(Channel channel, int value) {
    if (QLineEdit* e = edit(channel)) {
        e->setText(QString::number(value));
    }
}

void ColourPageWidget::setButtons(bool restoreEnabled, bool applyEnabled) {
    setEnabledIf(m_restore, restoreEnabled);
    setEnabledIf(m_apply, applyEnabled);
}

bool ColourPageWidget::draw(QLabel* label, int hue, int saturation) {
    if (!m_picture) {
        return false;
    }
    std::optional<QImage> shown = image::preview(*m_picture, hue, saturation);
    if (!shown) {
        return false;
    }
    // A missing label is no failure: the result tells whether the preview could be computed.
    if (label) {
        label->setPixmap(QPixmap::fromImage(*shown));
    }
    return true;
}

bool ColourPageWidget::drawDevicePreview(int hue, int saturation, bool alsoEdited) {
    if (!draw(m_devicePreview, hue, saturation)) {
        return false;
    }
    // The edited preview is drawn only on request, and a failure there makes the whole call fail.
    return !alsoEdited || draw(m_editedPreview, hue, saturation);
}

bool ColourPageWidget::drawEditedPreview(int hue, int saturation) {
    return draw(m_editedPreview, hue, saturation);
}

void ColourPageWidget::runWaitBox(const std::function<bool()>& finished) {
    // The ui:: prefix picks the free function; the plain name would find this member instead.
    ui::runWaitBox(this, finished);
}

HWND ColourPageWidget::owner() {
    return handleOf(this);
}

} // namespace tintora::ui
