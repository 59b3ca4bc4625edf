// Qt rendering of the laid-out pages.
#include "print.h"

#include "platform/os/log.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace textprint {
namespace {

namespace os = platform::os;

// Renders laid-out pages through a QPrinter, either to a named queue or into a PDF file.
// printDocument sets up the printer, measures the fonts on it, has the layout computed from those
// metrics and then replays each page's operations with a painter. The order matters: the metrics
// hold only for the resolution and paper already set. Failures are logged and end the call with
// false.
constexpr const char* kModule = "textprint";
constexpr int kResolution = 600; // device pixels per inch the layout's coordinates assume

// Measuring and drawing both take their fonts from here, so the computed positions match the
// printed glyphs. Sizes are in pixels, not points, to fit the layout's device coordinates.
QFont fontOf(Font f) {
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    // Names and addresses print letter by letter: no ligatures ("ffi" stays three letters).
    font.setStyleStrategy(QFont::PreferNoShaping);
    switch (f) {
    case Font::Title:
        font.setPixelSize(140);
        font.setWeight(QFont::DemiBold);
        break;
    case Font::Row:
        font.setPixelSize(60);
        font.setWeight(QFont::Light);
        break;
    case Font::Heading:
    case Font::GroupRow:
        font.setPixelSize(80);
        font.setWeight(QFont::Normal);
        break;
    }
    return font;
}

QString qt(const std::u16string& s) {
    // The text as it is: fromUtf16 would take a leading U+FEFF or U+FFFE for a byte-order mark.
    return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size()));
}

// Returns false so that a caller can log and leave in one statement.
bool fail(const std::string& why) {
    os::logMessage(os::LogLevel::Error, kModule, why);
    return false;
}

void draw(QPainter& painter, QPrinter& printer, const DrawOp& op) {
    if (op.kind == DrawOp::Kind::Line) {
        painter.drawLine(op.x, op.y, op.x2, op.y);
        return;
    }
    const QFont font = fontOf(op.font);
    const QFontMetrics fm(font, &printer);
    const QString s = qt(op.text);
    int x = op.x;
    // drawText places the baseline, while the operation names a corner or the top centre: a top
    // anchor adds the ascent, so y 20 with an ascent of 127 gives 147, and the bottom anchor
    // subtracts the descent instead.
    int baseline = op.y + fm.ascent();
    switch (op.anchor) {
    case Anchor::TopLeft:
        break;
    case Anchor::TopCenter:
        x -= fm.horizontalAdvance(s) / 2;
        break;
    case Anchor::BottomRight:
        x -= fm.horizontalAdvance(s);
        baseline = op.y - fm.descent();
        break;
    }
    painter.setFont(font);
    painter.drawText(QPoint(x, baseline), s);
}

} // namespace

std::optional<QPageSize> pageSizeOf(short paperSize) {
    struct Paper {
        short code;
        QPageSize::PageSizeId id;
    };
    static constexpr Paper kPapers[] = {
        {1, QPageSize::Letter},
        {2, QPageSize::Letter},
        {3, QPageSize::Tabloid},
        {4, QPageSize::Ledger},
        {5, QPageSize::Legal},
        {6, QPageSize::Statement},
        {7, QPageSize::Executive},
        {8, QPageSize::A3},
        {9, QPageSize::A4},
        {10, QPageSize::A4},
        {11, QPageSize::A5},
        {12, QPageSize::JisB4},
        {13, QPageSize::JisB5},
        {14, QPageSize::Folio},
        {15, QPageSize::Quarto},
        {17, QPageSize::Tabloid},
        {18, QPageSize::Note},
        {19, QPageSize::Envelope9},
        {20, QPageSize::Comm10E},
        {27, QPageSize::DLE},
        {28, QPageSize::C5E},
        {34, QPageSize::EnvelopeB5},
        {37, QPageSize::EnvelopeMonarch},
        {70, QPageSize::A6},
    };
    // Codes missing from the table, such as 16, fall through to nullopt, and printDocument then
    // sets no page size.
    for (const Paper& p : kPapers) {
        if (p.code == paperSize) {
            return QPageSize(p.id);
        }
    }
    return std::nullopt;
}

Metrics metricsOf(QPrinter& printer) {
    const auto of = [&printer](Font f) {
        const QFontMetrics fm(fontOf(f), &printer);
        return FontMetrics{fm.height(), fm.averageCharWidth()};
    };
    Metrics m;
    // Depends on the resolution and the page size, so both must be set before this call.
    m.width = printer.width();
    m.title = of(Font::Title);
    m.heading = of(Font::Heading);
    m.row = of(Font::Row);
    m.groupRow = of(Font::GroupRow);
    return m;
}

bool printDocument(Document which, const AddressList& list, const PageTexts& texts,
                   const PrintJob& job) {
    // Comes before the application and queue checks, so an empty document succeeds even where
    // those would fail.
    if ((which == Document::Entries ? list.entries.empty() : list.groups.empty())) {
        return true;
    }
    // The cast also gives null for a plain QCoreApplication, which lacks the GUI support that
    // fonts need.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return fail("printing needs the host program's application object");
    }
    QPrinter printer(QPrinter::HighResolution);
    if (job.pdfFile.empty()) {
        const QString queue = QString::fromStdString(job.printerName);
        // An unknown queue is refused here, before a job is started.
        if (QPrinterInfo::printerInfo(queue).isNull()) {
            return fail("no printer queue \"" + job.printerName + "\"");
        }
        printer.setPrinterName(queue);
    } else {
        // With a PDF file the job's queue name is not looked up; it appears only in the failure
        // messages.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(job.pdfFile));
    }
    printer.setResolution(kResolution);
    printer.setDocName(QString::fromStdString(job.documentName));
    if (const auto size = pageSizeOf(job.paperSize)) {
        printer.setPageSize(*size);
    }

    const Metrics metrics = metricsOf(printer);
    const std::vector<Page> pages = which == Document::Entries ? layoutEntries(list, texts, metrics)
                                                               : layoutGroups(list, texts, metrics);
    QPainter painter;
    if (!painter.begin(&printer)) {
        return fail("cannot start the print job on \"" + job.printerName + "\"");
    }
    painter.setPen(QPen(Qt::black, 1));
    for (size_t p = 0; p < pages.size(); ++p) {
        // Beginning the painter has already opened the first page, so newPage is called only
        // between pages: three pages need two calls.
        if (p > 0 && !printer.newPage()) {
            painter.end();
            return fail("cannot start page " + std::to_string(p + 1));
        }
        for (const DrawOp& op : pages[p]) {
            draw(painter, printer, op);
        }
    }
    // Ending the painter finishes the job, so an error can still show up here; the printer state
    // is read only after that.
    if (!painter.end() || printer.printerState() == QPrinter::Error) {
        return fail("the print job on \"" + job.printerName + "\" failed");
    }
    return true;
}

} // namespace textprint
