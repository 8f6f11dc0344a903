#pragma once

// The buffers of the geometry files and of embedded models: the vertex declaration and its types,
// the vertex buffer decoded (xr_vbuf) or as stored (xr_stored_vertices), a geometry file's vertex
// buffer in either form (xr_level_vbuf), and the index buffers.
#include "render/xr_index_buffers.h"
#include "render/xr_level_vbuf.h"
#include "render/xr_stored_vertices.h"
#include "render/xr_vbuf.h"
#include "render/xr_vertex_declaration.h"
