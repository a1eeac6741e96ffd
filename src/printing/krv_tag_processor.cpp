/*
 * Expands tagged text in one left-to-right pass: plain text is copied, each tag found is looked up
 * among the registered ones, and the owner's callbacks supply the replacement. A block's content
 * goes back through the same decoder before the block is translated, so nesting is recursion, with
 * nivel_ telling the outermost call from inner ones. Tags have to be registered before decoding,
 * which RegistrarTagsPadrao does from a table. EscaparTags works from the other side, wrapping
 * brackets in data so that the decoder gives them back as text.
 */
#include "printing/krv_tag_processor.h"

#include <algorithm>

#include "printing/krv_pos_texto.h"

namespace kv::printing {

// Never changes the length, so the size of a lower-cased tag can be used to step through the
// original text.
std::string MinusculasAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

namespace {

struct TagAchada {
  bool achou = false;
  size_t pos = 0;
  std::string texto;  // lower case, with brackets
};

// Finds the first tag at or after `inicio`: the first "<", the first ">" after it, and when more
// "<" lie between them the tag starts at the last one.
TagAchada AcharProximaTag(const std::string& s, size_t inicio) {
  TagAchada r;
  if (inicio >= s.size()) return r;
  size_t a = s.find('<', inicio);
  if (a == std::string::npos) return r;
  size_t b = s.find('>', a + 1);
  if (b == std::string::npos) return r;
  // Cannot land before the first bracket found, as that one already precedes b. In "a < b <n>" the
  // brackets at 2 and 6 precede the ">" at 8, so the tag starts at 6 and the stray "<" stays in
  // the plain text.
  size_t ultimo = s.rfind('<', b);
  r.achou = true;
  r.pos = ultimo;
  r.texto = MinusculasAscii(s.substr(ultimo, b - ultimo + 1));
  return r;
}

// Counts a running call for as long as the object lives; the destructor also runs when a callback
// throws, which restores the count.
struct Contador {
  int& n;
  explicit Contador(int& v) : n(v) { ++n; }
  ~Contador() { --n; }
};

}  // namespace

// Brings a name to the form AcharTag compares with: " N " and "<N" both become "<n>". An empty
// name becomes "<>", since the first bracket is inserted before back() is read.
void TKrvTag::SetNome(const std::string& v) {
  std::string n = MinusculasAscii(texto::Aparar(v));
  if (n.empty() || n.front() != '<') n.insert(n.begin(), '<');
  if (n.back() != '>') n.push_back('>');
  nome_ = n;
}

// The list keeps ownership. The returned pointer stays valid as the list grows, because the vector
// moves the unique_ptrs and not the tags.
TKrvTag* TKrvTags::New() {
  Add(std::make_unique<TKrvTag>());
  return itens_.back().get();
}

void TKrvTags::Add(std::unique_ptr<TKrvTag> tag) {
  itens_.push_back(std::move(tag));
  // Numbering starts at 1, as the size is read after the push. The tag must not be null, because
  // it is dereferenced here.
  itens_.back()->Sequencia = static_cast<int32_t>(itens_.size());
}

// The argument needs its brackets: "<N>" finds "<n>", while "N" finds nothing.
const TKrvTag* TKrvTags::AcharTag(const std::string& nomeTag) const {
  std::string n = MinusculasAscii(nomeTag);
  for (const auto& t : itens_)
    if (t->Nome() == n) return t.get();
  return nullptr;
}

void TKrvTagProcessor::AddTags(const std::vector<std::string>& arrayTags,
                               const std::vector<std::string>& arrayHelpTags, bool tagEhBloco) {
  for (size_t i = 0; i < arrayTags.size(); ++i) {
    TKrvTag* t = tags_.New();
    t->SetNome(arrayTags[i]);
    if (i < arrayHelpTags.size()) t->Ajuda = arrayHelpTags[i];
    t->EhBloco = tagEhBloco;
  }
}

ByteString TKrvTagProcessor::DecodificarTagsFormatacao(const ByteString& x) {
  // Switched off, the text keeps its tags and no callback runs, whereas IgnorarTags still removes
  // registered tags.
  if (!TraduzirTags) return x;
  Contador nivel(nivel_);
  ByteString resultado;
  auto adicionar = [&](const ByteString& pedaco) {
    if (pedaco.empty()) return;
    resultado += pedaco;
    // Only the outermost call reports pieces. A nested result goes to the enclosing block's
    // translator, so reporting it here as well could deliver the same text twice.
    if (nivel_ <= 1 && OnAdicionarBlocoResposta) OnAdicionarBlocoResposta(pedaco);
  };

  size_t fim = 0;  // first byte not yet consumed
  TagAchada tag = AcharProximaTag(x, 0);
  while (tag.achou) {
    adicionar(x.substr(fim, tag.pos - fim));
    size_t tamanho = tag.texto.size();
    ByteString pedaco;
    const TKrvTag* registrada = tags_.AcharTag(tag.texto);
    if (!registrada) {
      pedaco = tag.texto;
    } else if (registrada->EhBloco) {
      std::string fecha = "</" + tag.texto.substr(1);
      // The first matching closing tag wins, so blocks of one name do not nest. This search runs
      // before the tags it passes are looked up, which is how "</ce>" closes an open "<ce>"
      // although it is also registered as a single tag.
      TagAchada t = AcharProximaTag(x, tag.pos + tamanho);
      while (t.achou && t.texto != fecha) t = AcharProximaTag(x, t.pos + t.texto.size());
      if (t.achou) {
        size_t ini = tag.pos + tamanho;
        pedaco = TraduzirTagBloco(tag.texto, x.substr(ini, t.pos - ini));
        // Consumes the whole block. For "<ce>Oi</ce>!" the opening tag takes 4 bytes and the
        // closing one is at 6, so the content is "Oi" and tamanho is 6 - 0 + 5 = 11, the position
        // of "!". With no closing tag, tamanho still covers just the opening one and scanning
        // resumes behind it.
        tamanho = t.pos - tag.pos + t.texto.size();
      }
    } else {
      pedaco = TraduzirTag(tag.texto);
    }
    adicionar(pedaco);
    fim = tag.pos + tamanho;
    tag = AcharProximaTag(x, fim);
  }
  if (fim < x.size()) adicionar(x.substr(fim));
  return resultado;
}

ByteString TKrvTagProcessor::TraduzirTag(const std::string& tag) {
  // An empty result makes the tag disappear from the text.
  if (tag.empty() || IgnorarTags || !OnTraduzirTag) return {};
  ByteString r;
  OnTraduzirTag(tag, r);
  return r;
}

ByteString TKrvTagProcessor::TraduzirTagBloco(const std::string& tag, const ByteString& conteudo) {
  // The content comes back undecoded, which is what lets a bracket inside an ignorar_tags block
  // print as itself.
  if (tag.empty() || IgnorarTags || tag == "<ignorar_tags>") return conteudo;
  // Decoded first, so callbacks for inner tags fire before the one for the enclosing block.
  ByteString processado = DecodificarTagsFormatacao(conteudo);
  // Starts as the raw content: with no callback, or one that assigns nothing, the block's text
  // comes out with its inner tags undecoded.
  ByteString traduzido = conteudo;
  if (OnTraduzirTagBloco) OnTraduzirTagBloco(tag, processado, traduzido);
  return traduzido;
}

// Builds entries such as "<ce> - Bloco - Texto Centralizado". An entry can span two lines, as the
// help of "</zera>" contains a line break.
void TKrvTagProcessor::RetornarTags(std::vector<std::string>& lista, bool incluiAjuda) const {
  lista.clear();
  for (int i = 0; i < tags_.Count(); ++i) {
    const TKrvTag& t = tags_[i];
    std::string linha = t.Nome();
    if (incluiAjuda) {
      if (t.EhBloco) linha += " - Bloco";
      linha += " - " + t.Ajuda;
    }
    lista.push_back(linha);
  }
}

namespace {
struct DefTag {
  const char* nome;
  const char* ajuda;
  bool bloco;
};
// clang-format off
const DefTag kTabela[] = {
      {"<e>", "Liga Expandido", false},
      {"</e>", "Desliga Expandido", false},
      {"<a>", "Liga Altura Dupla", false},
      {"</a>", "Desliga Altura Dupla", false},
      {"<n>", "Liga Negrito", false},
      {"</n>", "Desliga Negrito", false},
      {"<s>", "Liga Sublinhado", false},
      {"</s>", "Desliga Sublinhado", false},
      {"<c>", "Liga Condensado", false},
      {"</c>", "Desliga Condensado", false},
      {"<i>", "Liga Italico", false},
      {"</i>", "Desliga Italico", false},
      {"</fn>", "Fonte Normal", false},
      {"</fa>", "Liga Fonte Tipo A (normal)", false},
      {"</fb>", "Liga Fonte Tipo B (condensada)", false},
      {"<in>", "Liga Fonte Invertida (Fundo Preto)", false},
      {"</in>", "Desliga Fonte Invertida", false},
      {"</ae>", "Liga Alinhamento a Esquerda", false},
      {"</ce>", "Liga Alinhamento ao Centro", false},
      {"</ad>", "Liga Alinhamento a Direita", false},
      {"</linha_simples>", "Imprime Linha Simples", false},
      {"</linha_dupla>", "Imprime Linha Dupla", false},
      {"</pular_linhas>", "Pula N Linhas de acordo com propriedade do componente", false},
      {"</logo>", "Imprime Logotipo já gravado na Impressora (use utilitário do fabricante)", false},
      {"</corte>", "Efetua Corte, conforme configuração de \"TipoCorte\"", false},
      {"</corte_parcial>", "Efetua Corte Parcial no Papel (não disponivel em alguns modelos)", false},
      {"</corte_total>", "Efetua Corte Total no papel", false},
      {"</abre_gaveta>", "Aciona a abertura da Gaveta de Dinheiro", false},
      {"</beep>", "Emite um Beep na Impressora (não disponivel em alguns modelos)", false},
      {"</zera>", "Reseta as configurações de Fonte Alinhamento.\nAjusta Página de Código e Espaço entre Linhas", false},
      {"</lf>", "Pula para a própxima linha", false},
      {"</cr>", "Retorna para o Inicio da Linha", false},
      {"</reset>", "Reseta as configurações de Fonte Alinhamento", false},
      {"<ad>", "Texto Alinhado a Direita", true},
      {"<ae>", "Texto Alinhado a Esquerda", true},
      {"<ce>", "Texto Centralizado", true},
      {"<ean8>", "Cod.Barras EAN8 - 7 numeros e 1 dig.verificador", true},
      {"<ean13>", "Cod.Barras EAN13 - 12 numeros e 1 dig.verificador", true},
      {"<std>", "Cod.Barras \"Standard 2 of 5\" - apenas números, tamanho livre", true},
      {"<inter>", "Cod.Barras \"Interleaved 2 of 5\" - apenas números, tamanho PAR", true},
      {"<code11>", "Cod.Barras Code11 - apenas números, tamanho livre", true},
      {"<code39>", "Cod.Barras Code39 - Aceita: 0..9,A..Z, ,$,%,*,+,-,.,/, tamanho livre", true},
      {"<code93>", "Cod.Barras Code93 - Aceita: 0..9,A..Z,-,., ,$,/,+,%, tamanho livre", true},
      {"<code128>", "Cod.Barras Code128 - Todos os caracteres ASCII, tamanho livre", true},
      {"<upca>", "Cod.Barras UPCA - 11 numeros e 1 dig.verificador", true},
      {"<upce>", "Cod.Barras UPCE - 11 numeros e 1 dig.verificador", true},
      {"<codabar>", "Cod.Barras CodaBar - Aceita: 0..9,A..D,a..d,$,+,-,.,/,:, tamanho livre", true},
      {"<msi>", "Cod.Barra MSI - Apenas números, 1 dígito verificador", true},
      {"<code128a>", "Cod.Barras Code128 - Subtipo A", true},
      {"<code128b>", "Cod.Barras Code128 - Subtipo B (padrão) = <code128>", true},
      {"<code128c>", "Cod.Barras Code128 - Subtipo C (informar valores em BCD)", true},
      {"<qrcode>", "Cod.Barras QrCode", true},
      {"<abre_gaveta>", "Abertura de Gaveta Específica (1 ou 2)", true},
      {"<barra_mostrar>", "Configura se deve exibir conteudo abaixo do Cod.Barras: 0-NAO; 1-SIM", true},
      {"<barra_largura>", "Configura a Largura das Barras do Cod.Barras: 0 a 5. (0=default)", true},
      {"<barra_altura>", "Configura a Altura do Cod.Barras: 0 a 255. (0=default)", true},
      {"<qrcode>", "Imprime QRCode de acordo com \"ConfigQRCode\"", true},
      {"<qrcode_tipo>", "Configura o Tipo de QRCode: 1,2", true},
      {"<qrcode_largura>", "Configura a Largura do QRCode: 1 a 16", true},
      {"<qrcode_error>", "Configura o Error Level do QRCode: 0 a 3", true},
      {"<bmp>", "Imprime Imagem BMP monocromática. Conteúdo pode ser: Path da Imagem, Stream em Base64 ou AscII Art (0 e 1)", true},
      {"<mp>", "Liga Modo de Impressão em Página (em memória)", false},
      {"</mp>", "Desliga Modo de Impressão Página (em memória)", false},
      {"</mp_imprimir>", "Comanda a Impressão da Página na memória", false},
      {"<mp_direcao>", "Direção Texto no Modo Página: 0-Esquerda/Direta, 1-Topo/Baixo, 2-Direita/Esquerda, 3-Baixo/Topo", true},
      {"<mp_esquerda>", "Posição Inicial Horizontal Modo Página (Esquerda)", true},
      {"<mp_topo>", "Posição Inicial Vertical Modo Página (Topo)", true},
      {"<mp_largura>", "Largura da Região no Modo Página", true},
      {"<mp_altura>", "Altura da Região no Modo Página", true},
      {"<mp_espaco>", "Espaço entre Linhas na Região no Modo Página", true},
      {"</mp_configurar>", "Envia a configuração de Coordenadas da Região e direção do Modo Página", false},
      {"<mp_pos>", "Define Posição X,Y no Modo Página", true},
      {"<logo_imprimir>", "Configura a Impressão ou não do Logo Tipo: 0-NÃO, 1-SIM (default = 1)", true},
      {"<logo_kc1>", "Configura a posição KC1 do Logo a ser impresso. Ex: 0=48", true},
      {"<logo_kc2>", "Configura a posição KC2 do Logo a ser impresso. Ex: 1=49", true},
      {"<logo_fatorx>", "Configura o aumento Horizonal do Logo, de 1 a 4", true},
      {"<logo_fatory>", "Configura o aumento Vertical do Logo, de 1 a 4", true},
      {"<ignorar_tags>", "Ignora todas as Tags contidas no Bloco", true},};
// clang-format on
}  // namespace

void RegistrarTagsPadrao(TKrvTagProcessor& p) {
  // Six groups first (each with its parallel help list), then the rest one by one.
  const int grupos[][2] = {{0, 13}, {13, 20}, {20, 23}, {23, 33}, {33, 36}, {36, 52}};
  // Each pair is a half-open range of table rows. A group takes the block flag of its first row,
  // so its rows must agree: 0 to 32 are single tags, 33 to 51 are blocks. Inserting a row among
  // them shifts these bounds.
  for (const auto& g : grupos) {
    std::vector<std::string> nomes, ajudas;
    for (int i = g[0]; i < g[1]; ++i) {
      nomes.push_back(kTabela[i].nome);
      ajudas.push_back(kTabela[i].ajuda);
    }
    p.AddTags(nomes, ajudas, kTabela[g[0]].bloco);
  }
  // Has to start where the last group ends, or rows would be skipped or registered twice. Rows
  // from here on use their own block flag, so new ones can be appended without changing an index.
  for (size_t i = 52; i < std::size(kTabela); ++i) {
    TKrvTag* t = p.Tags().New();
    t->SetNome(kTabela[i].nome);
    t->Ajuda = kTabela[i].ajuda;
    t->EhBloco = kTabela[i].bloco;
  }
}

// Apply once per value: a second pass would escape the wrapper's own brackets and make it print.
// The decoder needs TraduzirTags on and ignorar_tags registered as a block, otherwise the wrappers
// stay visible.
std::string EscaparTags(const std::string& valor) {
  // An <ignorar_tags> block holding one bracket prints that bracket as it is; the block's own
  // closing tag is the first ">" after the bracket, so no bracket of the value can pair with
  // anything around it, inside or outside other blocks.
  std::string r;
  r.reserve(valor.size());
  // Unsigned, so that bytes from 0x80 up, as in accented UTF-8 letters, do not compare as negative
  // and become spaces in the control-byte test.
  for (unsigned char c : valor) {
    if (c == '<')
      r += "<ignorar_tags><</ignorar_tags>";
    else if (c == '>')
      r += "<ignorar_tags>></ignorar_tags>";
    else if (c < 0x20 || c == 0x7F)
      r += ' ';
    else
      r += static_cast<char>(c);
  }
  return r;
}

}  // namespace kv::printing
