// Translation unit of libVorlexSdk.so. The exported functions live in the static
// libraries linked into it; this file only gives the shared library a home.
