// The main window and the application shell live in this folder.
