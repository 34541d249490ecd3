// Lets a folder without sources yet still form a library.
