"""ICC profiles made by Little CMS (liblcms2, through ctypes) from the chromaticities their standards publish, for
the fuzz seeds and the benchmark photos. Same Little CMS version, same bytes."""
import ctypes

_lcms = ctypes.CDLL("liblcms2.so.2")
_lcms.cmsBuildParametricToneCurve.restype = ctypes.c_void_p
_lcms.cmsBuildParametricToneCurve.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.POINTER(ctypes.c_double)]
_lcms.cmsBuildGamma.restype = ctypes.c_void_p
_lcms.cmsBuildGamma.argtypes = [ctypes.c_void_p, ctypes.c_double]
_lcms.cmsCreateRGBProfile.restype = ctypes.c_void_p
_lcms.cmsCreateRGBProfile.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
_lcms.cmsCreateGrayProfile.restype = ctypes.c_void_p
_lcms.cmsCreateGrayProfile.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
_lcms.cmsD50_xyY.restype = ctypes.c_void_p
_lcms.cmsSaveProfileToMem.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.POINTER(ctypes.c_uint32)]
_lcms.cmsCloseProfile.argtypes = [ctypes.c_void_p]
_lcms.cmsFreeToneCurve.argtypes = [ctypes.c_void_p]


class _XyY(ctypes.Structure):
    _fields_ = [("x", ctypes.c_double), ("y", ctypes.c_double), ("Y", ctypes.c_double)]


D65 = (0.3127, 0.3290)
DISPLAY_P3 = ((0.680, 0.320), (0.265, 0.690), (0.150, 0.060))   # SMPTE EG 432-1
ADOBE_RGB = ((0.64, 0.33), (0.21, 0.71), (0.15, 0.06))          # Adobe RGB (1998)
SRGB_CURVE = (2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045)


def _saved(profile):
    if not profile:
        raise RuntimeError("Little CMS made no profile")
    size = ctypes.c_uint32(0)
    _lcms.cmsSaveProfileToMem(profile, None, ctypes.byref(size))
    buffer = ctypes.create_string_buffer(size.value)
    _lcms.cmsSaveProfileToMem(profile, buffer, ctypes.byref(size))
    _lcms.cmsCloseProfile(profile)
    data = bytearray(buffer.raw[:size.value])
    # Little CMS stamps the time it made the profile; a fixed one keeps the bytes the same on every run.
    data[24:36] = bytes((0x07, 0xE8, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0))
    return bytes(data)


def _curve(gamma=None):
    if gamma is not None:
        return _lcms.cmsBuildGamma(None, gamma)
    return _lcms.cmsBuildParametricToneCurve(None, 4, (ctypes.c_double * 5)(*SRGB_CURVE))


def rgb_profile(white, primaries, gamma=None):
    """An RGB matrix/curve profile; gamma None gives the sRGB curve, else a pure power."""
    curve = _curve(gamma)
    white_xyy = _XyY(white[0], white[1], 1.0)
    triple = (_XyY * 3)(*[_XyY(x, y, 1.0) for x, y in primaries])
    profile = _lcms.cmsCreateRGBProfile(ctypes.byref(white_xyy), triple, (ctypes.c_void_p * 3)(curve, curve, curve))
    _lcms.cmsFreeToneCurve(curve)
    return _saved(profile)


def display_p3():
    return rgb_profile(D65, DISPLAY_P3)


def adobe_rgb():
    return rgb_profile(D65, ADOBE_RGB, 563 / 256)


def grey(gamma):
    curve = _curve(gamma)
    profile = _lcms.cmsCreateGrayProfile(_lcms.cmsD50_xyY(), curve)
    _lcms.cmsFreeToneCurve(curve)
    return _saved(profile)
