#pragma once

#include <vector>

#include <QByteArray>

namespace tessaly::app {

// The command line split between the program and Qt. The first argument is the user id exactly as given; Qt
// takes its own options (-reverse, -style, ...) out of the arguments it is handed and acts on them, so it is
// handed the program name and what follows the id, never the id itself.
class ProgramArguments {
   public:
    ProgramArguments(int argc, char** argv);
    ProgramArguments(const ProgramArguments&) = delete;
    ProgramArguments& operator=(const ProgramArguments&) = delete;

    // The first argument as given, or empty when there is none.
    [[nodiscard]] const QByteArray& firstArgument() const { return mFirstArgument; }
    // For the application object, which keeps both for its whole life.
    [[nodiscard]] int& qtArgumentCount() { return mQtArgumentCount; }
    [[nodiscard]] char** qtArguments() { return mQtArguments.data(); }

   private:
    QByteArray mFirstArgument;
    std::vector<char*> mQtArguments;  // ends with a null pointer, as argv does
    int mQtArgumentCount = 0;
};

// Whether a first argument is a saved composition rather than a user id: it ends in .tessaly (any case) and names an
// existing regular file. An id cannot hold '/', so a path with a folder is never taken for one; a bare name is a
// file only when such a file is there.
[[nodiscard]] bool namesCompositionFile(const QByteArray& firstArgument);

}  // namespace tessaly::app
