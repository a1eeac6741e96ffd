// The open company's record read again as it is stored now: a synchronisation may change the
// company's name, documents, address or regime while it stays open, and whatever must agree with the
// record (the fiscal document and the DANFE that reads the record) takes it from here.
#pragma once

#include "core/classe_empresa.h"

namespace kv::core {

// Reads the open company's record again and keeps it in `empresa` (the device and the XML folder,
// which the record does not hold, stay as the company load left them); returns it. Raises what the
// query raises; with no company open, or its row gone, it returns the data held.
TDadosEmpresa RecarregarDadosEmpresa(TEmpresa& empresa);

}  // namespace kv::core
