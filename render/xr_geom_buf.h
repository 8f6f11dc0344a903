#pragma once

// The buffers of the geometry files and of embedded models: the vertex declaration and its types,
// the vertex buffer (decoded, or stored bytes) and the index buffers.
#include "render/xr_index_buffers.h"
#include "render/xr_vbuf.h"
#include "render/xr_vertex_declaration.h"
