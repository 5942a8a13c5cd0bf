#pragma once
// The private device-description query of the sound library (libkavra.so beside
// the program), for the driver type and the wave device number.
#include <memory>

#include "kavra/kavradefs.h"

struct KavraDescriptionDeleter {
    void operator()(KAVRADEVICEDESCRIPTIONA* description) const;
};
using KavraDescription = std::unique_ptr<KAVRADEVICEDESCRIPTIONA, KavraDescriptionDeleter>;

class CTKavraPrivate {
public:
    // The description of a device (null = default playback device), read twice: for
    // its size, then into a block of that size.
    HRESULT PrvGetDeviceDescription(const GUID* device, KavraDescription* description);

private:
    friend HRESULT KavraPrivateCreate(std::unique_ptr<CTKavraPrivate>* instance);
    using Query = HRESULT (*)(const GUID*, KAVRADEVICEDESCRIPTIONA*, DWORD, DWORD*);
    explicit CTKavraPrivate(Query query) : m_query(query) {}
    Query m_query;
};

// The generic failure (0x80004005) when the sound library or its query is missing.
HRESULT KavraPrivateCreate(std::unique_ptr<CTKavraPrivate>* instance);
