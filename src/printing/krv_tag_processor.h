// The receipt tag language's processor: finds tags in angle brackets in a byte string, asks its
// owner to translate each registered single tag and each registered block (with its content already
// processed), and assembles the result. It knows nothing about printers.
//
// Invariants:
// - A tag name is stored lower case (A..Z only) and enclosed in "<" and ">".
// - Lookup returns the first registration of a name; later duplicates are never matched.
// - Malformed markup never fails: unknown or unterminated tags stay as text, a block without its
//   closing tag vanishes and its would-be content is processed as ordinary text.
// - The nesting counter is 0 whenever no call is running, also after a callback has thrown.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "printing/krv_pos_types.h"

namespace kv::printing {

// Lower-cases the letters A to Z only.
std::string MinusculasAscii(std::string s);

class TKrvTag {
 public:
  const std::string& Nome() const { return nome_; }
  void SetNome(const std::string& v);
  std::string Ajuda;
  bool EhBloco = false;
  int32_t Sequencia = 0;
  int32_t Tamanho() const { return static_cast<int32_t>(nome_.size()); }

 private:
  std::string nome_;
};

class TKrvTags {
 public:
  TKrvTag* New();
  void Add(std::unique_ptr<TKrvTag> tag);
  const TKrvTag* AcharTag(const std::string& nomeTag) const;
  int Count() const { return static_cast<int>(itens_.size()); }
  const TKrvTag& operator[](int i) const { return *itens_[i]; }

 private:
  std::vector<std::unique_ptr<TKrvTag>> itens_;
};

class TKrvTagProcessor {
 public:
  using TraduzirTagFn = std::function<void(const std::string& tag, ByteString& traduzida)>;
  using TraduzirTagBlocoFn =
      std::function<void(const std::string& tag, const ByteString& conteudo, ByteString& traduzido)>;
  using AdicionarBlocoFn = std::function<void(const ByteString& conteudo)>;

  TKrvTags& Tags() { return tags_; }
  const TKrvTags& Tags() const { return tags_; }
  bool TraduzirTags = true;
  bool IgnorarTags = false;
  TraduzirTagFn OnTraduzirTag;
  TraduzirTagBlocoFn OnTraduzirTagBloco;
  AdicionarBlocoFn OnAdicionarBlocoResposta;

  void AddTags(const std::vector<std::string>& arrayTags, const std::vector<std::string>& arrayHelpTags,
               bool tagEhBloco);
  ByteString DecodificarTagsFormatacao(const ByteString& texto);
  ByteString TraduzirTag(const std::string& tag);
  ByteString TraduzirTagBloco(const std::string& tag, const ByteString& conteudo);
  void RetornarTags(std::vector<std::string>& lista, bool incluiAjuda) const;
  int Nivel() const { return nivel_; }

 private:
  TKrvTags tags_;
  int nivel_ = 0;
};

// Registers the 78 tags of the receipt tag language, in their order, on a processor.
void RegistrarTagsPadrao(TKrvTagProcessor& p);

// Makes a value safe to place inside tagged text: every "<" and ">" of the value prints as itself
// and can never open, close or form a tag, and control bytes (which could carry printer commands)
// become spaces. Layouts pass every piece of data (names, notes, addresses) through it.
std::string EscaparTags(const std::string& valor);

}  // namespace kv::printing
