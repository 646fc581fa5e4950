// The search engine lives in this folder.
