/*
 * Splits argv into the first argument, kept as bytes, and a null-terminated list for Qt holding
 * argv[0] and everything after the first argument, so that argument never reaches Qt's own option
 * handling.
 */
#include "app/program_arguments.h"

#include <filesystem>
#include <system_error>

namespace tessaly::app {

bool namesCompositionFile(const QByteArray& firstArgument) {
    if (!firstArgument.toLower().endsWith(".tessaly")) {
        return false;
    }
    std::error_code error;
    // The error_code overload reports a path that cannot be examined as not a regular file instead
    // of throwing.
    return std::filesystem::is_regular_file(std::filesystem::path(firstArgument.toStdString()), error);
}

ProgramArguments::ProgramArguments(int argc, char** argv) {
    if (argc > 1) {
        mFirstArgument = QByteArray(argv[1]);
    }
    if (argc > 0) {
        mQtArguments.push_back(argv[0]);
    }
    for (int i = 2; i < argc; ++i) {
        mQtArguments.push_back(argv[i]);
    }
    mQtArgumentCount = static_cast<int>(mQtArguments.size());
    // Growing the vector after this would invalidate the pointer qtArguments() hands out.
    mQtArguments.push_back(nullptr);
}

}  // namespace tessaly::app
