#pragma once
// The names the logs give the sound interface's status codes: one table for the
// wrapper's lines and the test module's.
#include "kavra/kavradefs.h"

constexpr const char* kUnknownStatusName = "An Unknown Error Code";

// The name of a status code, kUnknownStatusName when it has none.
constexpr const char* KavraStatusName(HRESULT status) {
    switch (status) {
        case KAVRA_OK: return "KAVRA_OK";
        case KAVRAERR_UNSUPPORTED: return "KAVRAERR_UNSUPPORTED";
        case KAVRAERR_NOINTERFACE: return "KAVRAERR_NOINTERFACE";
        case KAVRAERR_GENERIC: return "KAVRAERR_GENERIC";
        case KAVRAERR_NOAGGREGATION: return "KAVRAERR_NOAGGREGATION";
        case KAVRAERR_OUTOFMEMORY: return "KAVRAERR_OUTOFMEMORY";
        case KAVRAERR_INVALIDPARAM: return "KAVRAERR_INVALIDPARAM";
        case KAVRAERR_ALLOCATED: return "KAVRAERR_ALLOCATED";
        case KAVRAERR_CONTROLUNAVAIL: return "KAVRAERR_CONTROLUNAVAIL";
        case KAVRAERR_INVALIDCALL: return "KAVRAERR_INVALIDCALL";
        case KAVRAERR_PRIOLEVELNEEDED: return "KAVRAERR_PRIOLEVELNEEDED";
        case KAVRAERR_BADFORMAT: return "KAVRAERR_BADFORMAT";
        case KAVRAERR_NODRIVER: return "KAVRAERR_NODRIVER";
        case KAVRAERR_ALREADYINITIALIZED: return "KAVRAERR_ALREADYINITIALIZED";
        case KAVRAERR_BUFFERLOST: return "KAVRAERR_BUFFERLOST";
        case KAVRAERR_OTHERAPPHASPRIO: return "KAVRAERR_OTHERAPPHASPRIO";
        case KAVRAERR_UNINITIALIZED: return "KAVRAERR_UNINITIALIZED";
        default: return kUnknownStatusName;
    }
}
