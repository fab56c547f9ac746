// Compiles the precompiled headers shared by the test executables.
