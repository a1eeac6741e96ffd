// The tag extractor: reads values out of XML held as plain text, without parsing it. A group is
// cut out of the text by string search (rExtrai, case-sensitive), then fields and attributes are
// read out of the current group (rCampo case-insensitive) and converted by their field type.
// Tolerant by design: malformed XML simply yields nothing; a group is assumed not to be nested
// inside a group of the same name.
// Invariants: nothing found is never an error; levels 0..10 exist (level 0 is the whole text).
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "fiscal/model/KrvDFe_Conversao.h"
#include "fiscal/model/KrvObjectList.h"
#include "fiscal/model/KrvVariant.h"

namespace kv::fiscal {

class TLeitor {
 public:
  TLeitor();

  std::string Arquivo;
  std::string Grupo;
  bool FloatIsIntString = false;

  bool CarregarArquivo(const std::string& caminhoArquivo);
  // The stream's text from its current position to its end, unchanged.
  bool CarregarArquivo(std::istream& Stream);
  // The item-th group (1 = first) from the text of level nivel-1; also the new Grupo and level.
  // Raises EArgumentOutOfRange for a level outside 1..10.
  std::string rExtrai(int nivel, const std::string& TagInicio, const std::string& TagFim = "", int item = 1);
  // The content of the first TAG element of Grupo converted by the type; raises EKrvException
  // ("Tag <TAG> com conteúdo inválido. content") for an unreadable type, EConvertError for
  // date and time parts that are not numbers.
  TKrvVariant rCampo(TKrvTipoCampo Tipo, const std::string& TAG, const std::string& TAGparada = "");
  std::string rCampoCNPJCPF(const std::string& TAGparada = "");
  std::string rAtributo(const std::string& Atributo, const std::string& Tag = "");
  static size_t PosLast(const std::string& SubStr, const std::string& S);
  void GroupStore();
  void GroupRestore(bool ARemoveLast = true);

 private:
  std::vector<std::string> niveis_;
  std::vector<std::string> pilha_;
};

}  // namespace kv::fiscal
