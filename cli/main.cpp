#include "cli/Cli.h"

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>  // after windows.h, whose definitions it needs

#include <iostream>
#include <string>
#include <vector>

// Windows hands main() its arguments in the ANSI code page; the program works in UTF-8, so it takes them from the
// wide command line, and has the console show what it prints as UTF-8.
int main() {
    int argc = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> args;
    for (int i = 1; wide && i < argc; ++i) {
        const int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string arg(n > 0 ? size_t(n) : 1, '\0');
        if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), n, nullptr, nullptr);
        arg.pop_back();  // the terminating NUL
        args.push_back(std::move(arg));
    }
    LocalFree(wide);
    SetConsoleOutputCP(CP_UTF8);
    return cli::run(args, std::cout, std::cerr);
}
#else
int main(int argc, char** argv) { return cli::run(argc, argv); }
#endif
