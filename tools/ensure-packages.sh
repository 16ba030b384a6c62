# Sourced by ./run and ./test: installs the Debian packages named in "$@" that are missing.
# As root it runs apt-get; otherwise it prints the exact command and stops.
ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" != 0 ]; then
        echo "Missing packages. Install them first:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    # Another apt-get (an unattended upgrade, a second checkout's run) may hold the lock for a while: wait for it.
    local wait=(-o DPkg::Lock::Timeout=600)
    if ! apt-get install -y -q --no-install-recommends "${wait[@]}" "${missing[@]}" >/tmp/tessaly-apt.log 2>&1; then
        apt-get update -q "${wait[@]}" >/tmp/tessaly-apt-update.log 2>&1 || true
        apt-get install -y -q --no-install-recommends "${wait[@]}" "${missing[@]}" >/tmp/tessaly-apt.log 2>&1 || {
            tail -n 20 /tmp/tessaly-apt.log >&2
            echo "apt-get install failed" >&2
            exit 1
        }
    fi
}

# What building and testing need.
TESSALY_BUILD_PACKAGES=(
    cmake ninja-build g++ pkg-config
    libjpeg62-turbo-dev libpng-dev zlib1g-dev libjpeg-turbo-progs libboost-dev libx11-dev
    # Saved compositions and the order history: JSON documents, the photo files' content hash (XXH3, header only).
    nlohmann-json3-dev libxxhash-dev
    # PNG, WebP and HEIC/HEIF/AVIF photos (libde265 for the tiles of a phone's HEIC); the tests compare with Pillow,
    # dwebp and heif-convert.
    libwebp-dev libheif-dev libde265-dev webp libheif-examples python3-pil
    # Colour profiles: Little CMS for the conversion to sRGB; the tests compare with its jpgicc and with Pillow's
    # ImageCms (python3-pil is built with it), and take Ghostscript's press profile for CMYK photos.
    liblcms2-dev liblcms2-utils libgs-common
    # Faces in photos: OpenCV's cascade detector, and its frontal face model (opencv-data), which the build puts
    # into the program, so that only the libraries are needed at run time.
    libopencv-objdetect-dev libopencv-imgproc-dev opencv-data
    libgtest-dev libgmock-dev libbenchmark-dev
    qt6-base-dev qt6-webengine-dev libgl-dev qt6-translations-l10n
    xvfb xauth x11-utils
    # bench_click_latency clicks and reads the screen through the X server (XTest).
    libxtst-dev
    # A session bus of their own for the tests on a real X server and for the package's window check
    # (dbus-run-session), so that a desktop's dbus-x11 never launches one in the user's home.
    dbus-daemon
    python3 python3-pyftpdlib
    # The icon sizes, the desktop entry and metainfo validators, the Debian package (CPack's dpkg-shlibdeps).
    librsvg2-bin desktop-file-utils appstream dpkg-dev file
)
# The sanitizer and fuzzing build of ./test, and its check that the tree is formatted.
TESSALY_SANITIZER_PACKAGES=(clang libclang-rt-14-dev clang-format)
