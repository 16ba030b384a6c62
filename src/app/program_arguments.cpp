#include "app/program_arguments.h"

namespace tessaly::app {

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
    mQtArguments.push_back(nullptr);
}

}  // namespace tessaly::app
