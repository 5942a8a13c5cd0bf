#pragma once
// Files compiled into the program, found by type ("WAVE") and number.
#include <cstddef>

struct EmbeddedResource {
    const char* type;
    unsigned number;
    const unsigned char* data;
    std::size_t size;
};

extern const EmbeddedResource g_embeddedResources[];
extern const std::size_t g_embeddedResourceCount;

// The resource, or null when there is none of that type and number.
const EmbeddedResource* FindEmbeddedResource(const char* type, unsigned number);
