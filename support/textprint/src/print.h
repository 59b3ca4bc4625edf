// Printing laid-out documents through Qt Print Support, on a CUPS queue or into a PDF file.
#pragma once

#include <optional>
#include <string>

#include <QPageSize>

#include "address-list.h"
#include "layout.h"

class QPrinter;

namespace textprint {

enum class Document { Entries, Groups };

struct PrintJob {
    std::string printerName;  // the queue
    short paperSize = 1;      // paper-size code; unknown codes keep the queue's paper
    std::string documentName; // the job's name
    std::string pdfFile;      // when not empty: write this PDF file instead of using the queue
};

// The page size of a paper-size code, nothing for a code without one.
std::optional<QPageSize> pageSizeOf(short paperSize);

// Metrics of the four fonts and the printable width on a printer set up for the job.
Metrics metricsOf(QPrinter& printer);

// Lays out and prints one document. True when every print call succeeded (nothing is printed
// for a document without lines, which is a success); false for an unknown queue, a missing
// application object or any failing call, with the reason logged.
bool printDocument(Document which, const AddressList& list, const PageTexts& texts,
                   const PrintJob& job);

} // namespace textprint
