#pragma once

#include <string>

namespace nuvel {

// Removes a leading `<?xml version="1.0" encoding="utf-8"?>` + line feed (exactly
// these 39 characters) when the text is longer than that. True when removed.
bool RemoveXmlDeclaration(std::string& text);

}  // namespace nuvel
