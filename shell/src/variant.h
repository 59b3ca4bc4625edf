// The two builds of the host shell from one source: Corvane, the device manager with UTF-16
// window texts, and Brisolt, the setup tool with ANSI window texts. Every point where they differ
// is a field here; the rest of the shell reads it instead of asking which program it is.
#pragma once

namespace shell {

struct Variant {
    const char* programName;   // "Corvane" or "Brisolt"
    bool wide;                 // window texts are UTF-16 (limits count UTF-16 units, not bytes)
    const char* mutexName;     // single-instance name
    const char* defaultEngine; // engine used when the command line names none; nullptr: none
    const char* iniFile;       // the INI file of the window placement
    const char* appTitle;      // title of the shell's own message boxes
    bool minimizeBox;          // the main window has a minimize box
    bool listKeys;             // the main list reports Up, Down and Ctrl+letter keys
    int layoutColumns;         // columns a column-layout event carries
    int dialogListTitles;      // columns whose titles a dialog list's layout check compares
    const char* windowTitle;   // the caption until the engine sends its own
    // What the program must be started with (the command line's fields, after the program's
    // name), and the box that says so when they are missing; nullptr: nothing is needed.
    const char* usage;
    const char* usageBox;
};

extern const Variant kCorvane;
extern const Variant kBrisolt;

} // namespace shell
