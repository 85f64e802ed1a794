#pragma once
// Document handlers: plug-in libraries that each know one document format.
//
// For every document type of a project that uses its format, a handler
// library hands out one handler object, a VornTHWrapper subclass. The
// indexer and the search server use it as a factory of parsers (see
// parse_file.h): index parsers that feed the indexing sink
// (indexing_wrapper.h), highlight parsers that write a document with its
// hits marked (highlight_wrapper.h), and optional view, fields and export
// parsers.
//
// A handler library exports exactly two functions (see VORN_HANDLER_EXPORT):
//   VornTHWrapper* GetWrapper(const char* configurationPath, int documentType)
//     the handler object for that project configuration and document type
//     (counted from 0, as the configuration's "FileType<n+1>" sections);
//     every call with the same pair returns the same object; null when the
//     object cannot be made (nothing is ever thrown across the export);
//   void ReleaseWrapper(VornTHWrapper*)
//     gives one GetWrapper back; the object is deleted once every GetWrapper
//     was given back and no index or highlight parser of it is still out.
// support/handler/doc_handler_map.h implements both for a handler library;
// support/handler/doc_handler_library.h binds a library for a caller, and
// support/handler/doc_handler.h is the handler objects' shared base class.
//
// Ownership: handler objects and their parsers are created and deleted by
// the handler library; a caller gives every parser back with the matching
// Free*Parser before it releases the handler.
//
// Threads: one handler object is shared by every caller in the process that
// asks for the same pair (the indexer and the server's open database, and
// the server's query threads). Its parser lists, filter map and language
// pack are guarded by a mutex of the object, so parsers may be requested and
// given back from several threads at once. Each parser is used by one thread
// at a time.
#include <cstdint>

#include "interfaces/plugin.h"

class VornTHWrapper;

// Marks the exported functions of a handler library: C names, and
// visible although plug-ins hide every other symbol.
#define VORN_HANDLER_EXPORT VORN_PLUGIN_EXPORT

// The document-handler interface version: every handler library defines
// VORN_EXPORT_INTERFACE_VERSION(VornHandlerVersion, kVornHandlerVersion).
// The layout of VornTHWrapper (support/handler/doc_handler.h) is part of
// this interface: a change to it raises the version.
inline constexpr int32_t kVornHandlerVersion = 1;

// The exported functions, as a caller looks them up.
using VornGetWrapperFn = VornTHWrapper* (*)(const char* configurationPath, int documentType);
using VornReleaseWrapperFn = void (*)(VornTHWrapper* wrapper);
