// A stand-in for a feature tool in the launcher tests. It appends its arguments (one line per
// start, the arguments joined by "|") to the file SETUP_STUB_RECORD names, then waits until the
// file <record>.end exists, the record is gone (the test's folder was removed) or 60 seconds
// passed, and ends. While <record>.single exists, every start after the first ends at once, as a
// tool's single-instance rule ends the copy that brought it forward.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <thread>

int main(int argc, char** argv) {
    const char* record = std::getenv("SETUP_STUB_RECORD");
    if (record == nullptr) {
        return 2;
    }
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            line += '|';
        }
        line += argv[i];
    }
    bool first = true;
    if (FILE* in = std::fopen(record, "r")) {
        first = std::fgetc(in) == EOF;
        std::fclose(in);
    }
    if (FILE* f = std::fopen(record, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
    struct stat single;
    if (!first && ::stat((std::string(record) + ".single").c_str(), &single) == 0) {
        return 0;
    }
    const std::string end = std::string(record) + ".end";
    for (int i = 0; i < 3000; ++i) {
        struct stat st;
        if (::stat(end.c_str(), &st) == 0 || ::stat(record, &st) != 0) {
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 1;
}
