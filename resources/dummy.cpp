// Holds the compiled catalogues and assets; the library needs one source of its own.
