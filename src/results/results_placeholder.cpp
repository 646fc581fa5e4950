// The result lists, marking and file operations live in this folder.
