/*
 * Runs outside decoders as child processes and turns what they write into Bitmaps to compare with
 * the code under test. runTool spawns a program with stdout and stderr sent to one file.
 * runOrThrow adds a thrown error that carries the command and the start of that output. Each
 * decoder function works in its own TempDir, runs its tool, then reads the tool's file: the Pillow
 * script's "W H\n" plus RGBA bytes through fromRgba, djpeg's PPM and dwebp's PAM by hand, jpgicc's
 * JPEG through the project's decoder, and heif-convert's PNG through Pillow.
 */
#include "external_decoders.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "imaging/jpeg_decoder.h"
#include "support/temp_dir.h"

extern char** environ;

namespace tessaly::testing {

namespace {

std::vector<std::uint8_t> readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Any non-zero status throws, with the command and at most the first 400 bytes the tool printed.
void runOrThrow(const std::vector<std::string>& argv, const std::filesystem::path& output) {
    const int status = runTool(argv, output);
    if (status != 0) {
        std::string command;
        for (const std::string& arg : argv) {
            command += arg + " ";
        }
        const std::vector<std::uint8_t> said = readAll(output);
        throw std::runtime_error("oracle failed (" + std::to_string(status) + "): " + command +
                                 std::string(said.begin(), said.begin() + std::min<std::ptrdiff_t>(said.size(), 400)));
    }
}

// "W H\n" then R, G, B, A bytes.
imaging::Bitmap fromRgba(const std::vector<std::uint8_t>& bytes) {
    const auto newline = std::find(bytes.begin(), bytes.end(), '\n');
    std::istringstream header(std::string(bytes.begin(), newline));
    int width = 0;
    int height = 0;
    header >> width >> height;
    // With no newline this pointer is null, but the size check below then fails, because
    // bytes.end() - newline - 1 wraps to a huge size, so it is never read.
    const auto* rgba = newline == bytes.end() ? nullptr : &*(newline + 1);
    // The bytes after the newline must be exactly width x height x 4; for a 2 x 3 picture that is
    // 24 bytes.
    if (width <= 0 || height <= 0 ||
        static_cast<std::size_t>(bytes.end() - newline - 1) != static_cast<std::size_t>(width) * height * 4) {
        throw std::runtime_error("oracle gave no picture");
    }
    imaging::Bitmap picture(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, rgba += 4) {
            // Packs R, G, B, A into 0xAARRGGBB: alpha in the top byte, then red, green and blue.
            picture.setPixel(x,
                             y,
                             static_cast<std::uint32_t>(rgba[3]) << 24 | static_cast<std::uint32_t>(rgba[0]) << 16 |
                                 static_cast<std::uint32_t>(rgba[1]) << 8 | rgba[2]);
        }
    }
    return picture;
}

}  // namespace

int runTool(const std::vector<std::string>& argv, const std::filesystem::path& output) {
    // A copy, because spawn wants non-const char pointers; pointers stays valid while args is not
    // resized or destroyed.
    std::vector<std::string> args = argv;
    std::vector<char*> pointers;
    for (std::string& arg : args) {
        pointers.push_back(arg.data());
    }
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opens output as the child's stdout, then copies that descriptor onto stderr, so both streams
    // land in the one file; the open must come first so that dup2 has a descriptor to copy.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    // The p variant searches PATH for argv[0], so bare names such as djpeg work.
    const int spawned = posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(spawned));
    }
    int status = 0;
    // Retries until waitpid succeeds, for instance after a signal interrupts it.
    while (::waitpid(pid, &status, 0) < 0) {
    }
    // A normal exit gives its status; a death by signal 9 gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

imaging::Bitmap pillowPixels(const std::filesystem::path& file, int frame) {
    const TempDir dir;
    const std::filesystem::path out = dir / "pixels";
    // Pillow's output goes to stdout; its complaints would spoil it, so they only show on failure.
    runOrThrow({TESSALY_PILLOW_PYTHON, TESSALY_PILLOW_PIXELS, file.string(), std::to_string(frame)}, out);
    return fromRgba(readAll(out));
}

imaging::Bitmap djpegPixels(const std::filesystem::path& file, int scale) {
    const TempDir dir;
    const std::filesystem::path ppm = dir / "out.ppm";
    // Scale 2 gives half the width and height; the tool's messages go to a separate file so they
    // cannot mix into the PPM.
    runOrThrow({"djpeg", "-scale", "1/" + std::to_string(scale), "-ppm", "-outfile", ppm.string(), file.string()},
               dir / "said");
    // P6, width, height, 255, one whitespace, then R, G, B bytes.
    const std::vector<std::uint8_t> bytes = readAll(ppm);
    std::istringstream header(std::string(bytes.begin(), bytes.begin() + std::min<std::ptrdiff_t>(bytes.size(), 64)));
    std::string magic;
    int width = 0;
    int height = 0;
    int maximum = 0;
    header >> magic >> width >> height >> maximum;
    // tellg stands just after the 255; the one whitespace byte after it is skipped. For "P6\n4
    // 3\n255\n", tellg is 10 and start is 11, so the file must be 11 + 4*3*3 = 47 bytes.
    const auto start = static_cast<std::size_t>(header.tellg()) + 1;
    if (magic != "P6" || maximum != 255 || width <= 0 || height <= 0 ||
        bytes.size() != start + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
        throw std::runtime_error("djpeg wrote no PPM");
    }
    imaging::Bitmap picture(width, height);
    const std::uint8_t* rgb = bytes.data() + start;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, rgb += 3) {
            // PPM has no alpha, so every pixel is made opaque.
            picture.setPixel(x,
                             y,
                             0xFF000000u | static_cast<std::uint32_t>(rgb[0]) << 16 |
                                 static_cast<std::uint32_t>(rgb[1]) << 8 | rgb[2]);
        }
    }
    return picture;
}

imaging::Bitmap dwebpPixels(const std::filesystem::path& file) {
    const TempDir dir;
    const std::filesystem::path pam = dir / "out.pam";
    runOrThrow({"dwebp", "-quiet", "-pam", file.string(), "-o", pam.string()}, dir / "said");
    // P7, WIDTH, HEIGHT, DEPTH 4, MAXVAL 255, TUPLTYPE RGB_ALPHA, ENDHDR, then R, G, B, A bytes.
    const std::vector<std::uint8_t> bytes = readAll(pam);
    const std::string text(bytes.begin(), bytes.begin() + std::min<std::ptrdiff_t>(bytes.size(), 200));
    const std::size_t end = text.find("ENDHDR\n");
    int width = 0;
    int height = 0;
    std::istringstream header(text.substr(0, end));
    // Takes the numbers after WIDTH and HEIGHT; every other word of the header is read as a key
    // and ignored.
    for (std::string key; header >> key;) {
        if (key == "WIDTH") {
            header >> width;
        } else if (key == "HEIGHT") {
            header >> height;
        }
    }
    if (end == std::string::npos) {
        throw std::runtime_error("dwebp wrote no PAM");
    }
    // Rebuilds the "W H\n" line fromRgba expects and appends the samples after "ENDHDR\n", whose 7
    // bytes end + 7 skips.
    const std::string line = std::to_string(width) + " " + std::to_string(height) + "\n";
    std::vector<std::uint8_t> rgba(line.begin(), line.end());
    rgba.insert(rgba.end(), bytes.begin() + static_cast<std::ptrdiff_t>(end + 7), bytes.end());
    return fromRgba(rgba);
}

imaging::Bitmap jpgiccPixels(const std::filesystem::path& file, const std::filesystem::path& inputProfile) {
    const TempDir dir;
    const std::filesystem::path out = dir / "converted.jpg";
    std::vector<std::string> argv = {"jpgicc", "-t1", "-q100"};
    if (!inputProfile.empty()) {
        // The profile path is glued to -i, with no space between them.
        argv.push_back("-i" + inputProfile.string());
    }
    argv.push_back(file.string());
    argv.push_back(out.string());
    runOrThrow(argv, dir / "said");
    // An RGB JPEG without a profile: the raw decoder reads its numbers as they are.
    return imaging::decodeJpegFile(out);
}

imaging::Bitmap pillowSrgbPixels(const std::filesystem::path& file, const std::filesystem::path& inputProfile) {
    const TempDir dir;
    const std::filesystem::path out = dir / "pixels";
    // The fifth argument names the input profile: the word embedded, or the given file.
    runOrThrow({TESSALY_PILLOW_PYTHON,
                TESSALY_PILLOW_PIXELS,
                file.string(),
                "0",
                inputProfile.empty() ? std::string("embedded") : inputProfile.string()},
               out);
    return fromRgba(readAll(out));
}

imaging::Bitmap heifConvertPixels(const std::filesystem::path& file) {
    const TempDir dir;
    const std::filesystem::path png = dir / "out.png";
    runOrThrow({"heif-convert", file.string(), png.string()}, dir / "said");
    // Frame 0 of the PNG, read through the same Pillow script as pillowPixels.
    return pillowPixels(png);
}

}  // namespace tessaly::testing
