// Validation of NF-e documents against the official XSD schemas installed in a schema folder
// (scripts/install-nfe-schemas.sh). The compiled schema is kept per folder and file, so repeated
// validations only parse the document.
// Invariants: the document is parsed without network, DTD loading or entity substitution; a
// missing schema is a failure with its reason, never a pass.
#pragma once

#include <string>
#include <vector>

namespace kv::fiscal {

// The schema folder of the program: $KORVESSA_HOME/Schemas/NFe (or the data folder's default).
std::string PastaSchemasNFe();

// Validates the XML text against the schema file inside the folder ("nfe_v4.00.xsd" for NFe,
// "procNFe_v4.00.xsd" for nfeProc). Every error becomes one line of `erros`.
bool ValidarSchemaNFe(const std::string& xml, const std::string& pasta, std::vector<std::string>& erros,
                      const std::string& arquivoSchema = "");

}  // namespace kv::fiscal
