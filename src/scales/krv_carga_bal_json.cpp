/*
 * Walks a parsed JSON document and stores its values straight into the load's products and
 * operators. CarregarCargaBalJson reads the top level and appends one item per array element;
 * Item, Nutricional and Operador then ask an Objeto for each member by name, and Sub opens another
 * Objeto for a nested object. Each Objeto keeps its path for error messages and the names asked
 * for, and its destructor refuses the leftovers. A model field is therefore accepted only if some
 * reader asks for it. An exception leaves the values read before it in the load.
 */
#include "scales/krv_carga_bal_json.h"

#include <QString>
#include <limits>
#include <set>

namespace kv::scales {

namespace {

using Json = nlohmann::ordered_json;

// Reads the members of one JSON object, refusing the ones nobody asked for.
class Objeto {
 public:
  // Only a reference to the JSON is kept, so the document must outlive this object. A throw from
  // here does not run the destructor, so a value that is not an object gives a single error.
  Objeto(const Json& j, std::string caminho) : j_(j), caminho_(std::move(caminho)) {
    if (!j_.is_object()) Falha(caminho_, "deve ser um objeto");
  }
  // The check for unread members waits for the end of the scope, when the reader has asked for
  // everything it knows. noexcept(false) is needed because destructors are noexcept by default and
  // the throw would end the program.
  ~Objeto() noexcept(false) {
    // During unwinding from an earlier refusal a second throw would call std::terminate, and the
    // members not reached yet would look unknown; the first error is the one reported.
    if (std::uncaught_exceptions() > 0) return;
    for (const auto& [nome, valor] : j_.items())
      if (!lidos_.count(nome)) Falha(caminho_ + "." + nome, "não existe no modelo");
  }

  // Answers nullptr for a member that is absent or null, so both keep the destination's current
  // value. The name is recorded before the lookup, so a known member holding null is not refused
  // at the end.
  const Json* Membro(const char* nome) {
    lidos_.insert(nome);
    auto it = j_.find(nome);
    return it == j_.end() || it->is_null() ? nullptr : &*it;
  }
  std::string Caminho(const char* nome) const { return caminho_ + "." + nome; }

  template <typename Int>
  void Inteiro(const char* nome, Int& destino) {
    if (const Json* v = Membro(nome)) {
      // A number written with a fraction part, such as 5.0, is a float to the JSON library and is
      // refused here.
      if (!v->is_number_integer()) Falha(Caminho(nome), "deve ser um número inteiro");
      const long long x = v->get<long long>();
      // The range is tested in long long before narrowing: 40000 for an int16_t field is refused
      // instead of turning into -25536.
      if (x < std::numeric_limits<Int>::min() || x > std::numeric_limits<Int>::max())
        Falha(Caminho(nome), "fora da faixa do campo");
      destino = static_cast<Int>(x);
    }
  }
  void Texto(const char* nome, std::string& destino) {
    if (const Json* v = Membro(nome)) {
      if (!v->is_string()) Falha(Caminho(nome), "deve ser um texto");
      destino = v->get<std::string>();
    }
  }
  void Caractere(const char* nome, char16_t& destino) {
    if (const Json* v = Membro(nome)) {
      if (!v->is_string()) Falha(Caminho(nome), "deve ser um texto de um caractere");
      // Length is counted in UTF-16 units, as the field is one char16_t. An accented letter in a
      // single code point fits; a character that needs a surrogate pair counts as two and is
      // refused.
      const std::u16string s = QString::fromStdString(v->get<std::string>()).toStdU16String();
      if (s.size() > 1) Falha(Caminho(nome), "deve ter um caractere só");
      // An empty text is accepted and stores the zero character, unlike an absent member, which
      // leaves the field alone.
      destino = s.empty() ? char16_t(0) : s[0];
    }
  }
  void Numero(const char* nome, double& destino) {
    if (const Json* v = Membro(nome)) {
      // Integers pass as well as fractions, so 3 and 3.0 give the same double.
      if (!v->is_number()) Falha(Caminho(nome), "deve ser um número");
      destino = v->get<double>();
    }
  }
  void Dinheiro(const char* nome, CargaBalCurrency& destino) {
    double d = destino.AsDouble();
    // The member is tested first so that an absent amount is not converted to double and back.
    // Numero then does the type check and the reading.
    if (Membro(nome)) {
      Numero(nome, d);
      // Checked on the double before the conversion to CargaBalCurrency, for both signs; the limit
      // itself passes, while 1e15 is refused.
      if (d > 9.2e14 || d < -9.2e14) Falha(Caminho(nome), "fora da faixa do campo");
      destino = CargaBalCurrency(d);
    }
  }
  void Logico(const char* nome, bool& destino) {
    if (const Json* v = Membro(nome)) {
      if (!v->is_boolean()) Falha(Caminho(nome), "deve ser true ou false");
      destino = v->get<bool>();
    }
  }
  // The position of a name in the table becomes the enumeration value: "tpvEAN13" is found at
  // index 2 and stored as 2. The comparison is case-sensitive, and a value that is not a string,
  // even a valid ordinal, falls through to the refusal.
  template <typename E, size_t N>
  void Enumeracao(const char* nome, E& destino, const char* const (&nomes)[N]) {
    if (const Json* v = Membro(nome)) {
      if (v->is_string())
        for (size_t i = 0; i < N; ++i)
          if (v->get<std::string>() == nomes[i]) {
            destino = static_cast<E>(i);
            return;
          }
      Falha(Caminho(nome), "valor desconhecido " + v->dump());
    }
  }

  // Static so the top-level function can refuse values that have no Objeto of their own. A typical
  // message is "Carga em JSON: Produtos[2].Tara.Valor fora da faixa do campo."
  [[noreturn]] static void Falha(const std::string& caminho, const std::string& motivo) {
    throw EKrvCargaBal("Carga em JSON: " + caminho + " " + motivo + ".");
  }

 private:
  const Json& j_;
  std::string caminho_;
  std::set<std::string> lidos_;
};

// In this table and the ones below, order is meaning: Enumeracao casts the index, so each name
// must stand at the position of its enumerator's value. Inserting or sorting names would silently
// change what is stored.
const char* const kTipoVenda[] = {"tpvPeso", "tpvUnidade", "tpvEAN13", "tpvEAN13Und"};
const char* const kTipoValidade[] = {"tpvDias", "tpvMeses"};
const char* const kUndPorcao[] = {"tpGramas", "tpMililitros", "tpUnidades"};
const char* const kUndPorcao429[] = {"tpGramas429", "tpMililitros429"};
const char* const kPartDecimal[] = {"tpPara0", "tpPara14", "tpPara13", "tpPara12", "tpPara23", "tpPara34"};
const char* const kPartDecimal429[] = {"tpPara0_429",  "tpPara14_429", "tpPara13_429",
                                       "tpPara12_429", "tpPara23_429", "tpPara34_429"};
const char* const kMedCaseira[] = {
    "tpColherSopa", "tpColherCafe", "tpColherCha", "tpXicara",     "tpDeXicara", "tpUnidade",  "tpPacote",
    "tpFatia",      "tpFatiaFina",  "tpPedaco",    "tpFolha",      "tpPao",      "tpBiscoito", "tpBisnaguinha",
    "tpDisco",      "tpCopo",       "tpPorcao",    "tpTablete",    "tpSache",    "tpAlmodega", "tpBife",
    "tpFile",       "tpConcha",     "tpBala",      "tpPratoFundo", "tpPitada",   "tpLata"};
// The first 27 entries follow kMedCaseira in the same order; the last two, at indexes 27 and 28,
// exist only here.
const char* const kMedCaseira429[] = {
    "tpColherSopa429", "tpColherCafe429",  "tpColherCha429", "tpXicara429",    "tpDeXicara429", "tpUnidade429",
    "tpPacote429",     "tpFatia429",       "tpFatiaFina429", "tpPedaco429",    "tpFolha429",    "tpPao429",
    "tpBiscoito429",   "tpBisnaguinha429", "tpDisco429",     "tpCopo429",      "tpPorcao429",   "tpTablete429",
    "tpSache429",      "tpAlmodega429",    "tpBife429",      "tpFile429",      "tpConcha429",   "tpBala429",
    "tpPratoFundo429", "tpPitada429",      "tpLata429",      "tpXicaraCha429", "tpPratoRaso429"};

// Each call both reads a member and marks it as known, so dropping a line makes documents that
// carry that member fail. The reader follows the field's type: Carboidrato429 goes through
// Dinheiro while most amounts around it are plain doubles.
void Nutricional(Objeto& o, TKrvCargaBalNutricional& n) {
  o.Inteiro("Codigo", n.Codigo);
  o.Texto("Descricao", n.Descricao);
  o.Inteiro("Qtd", n.Qtd);
  o.Enumeracao("UndPorcao", n.UndPorcao, kUndPorcao);
  o.Inteiro("PartInteira", n.PartInteira);
  o.Enumeracao("PartDecimal", n.PartDecimal, kPartDecimal);
  o.Enumeracao("MedCaseira", n.MedCaseira, kMedCaseira);
  o.Inteiro("ValorEnergetico", n.ValorEnergetico);
  o.Dinheiro("Carboidrato", n.Carboidrato);
  o.Dinheiro("Proteina", n.Proteina);
  o.Dinheiro("GorduraTotal", n.GorduraTotal);
  o.Dinheiro("GorduraSaturada", n.GorduraSaturada);
  o.Dinheiro("GorduraTrans", n.GorduraTrans);
  o.Dinheiro("Fibra", n.Fibra);
  o.Dinheiro("Sodio", n.Sodio);
  o.Logico("QtdeAutomaticaPorcao429", n.QtdeAutomaticaPorcao429);
  o.Inteiro("QtdePorcEmb429", n.QtdePorcEmb429);
  o.Inteiro("PartIntMedidaCaseira429", n.PartIntMedidaCaseira429);
  o.Inteiro("QtdePorcao429", n.QtdePorcao429);
  o.Enumeracao("MedCaseira429", n.MedCaseira429, kMedCaseira429);
  o.Numero("FibraAlimentar429", n.FibraAlimentar429);
  o.Numero("AcucaresAdicionados429", n.AcucaresAdicionados429);
  o.Numero("Lactose429", n.Lactose429);
  o.Inteiro("AltoSodio429", n.AltoSodio429);
  o.Inteiro("ValorEnergetico429", n.ValorEnergetico429);
  o.Numero("AcucaresTotais429", n.AcucaresTotais429);
  o.Inteiro("AltoGordura429", n.AltoGordura429);
  o.Numero("GordurasTrans429", n.GordurasTrans429);
  o.Dinheiro("Carboidrato429", n.Carboidrato429);
  o.Numero("Proteinas429", n.Proteinas429);
  o.Inteiro("AltoAcucar429", n.AltoAcucar429);
  o.Numero("GordurasTotais429", n.GordurasTotais429);
  o.Numero("Sodio429", n.Sodio429);
  o.Numero("Galactose429", n.Galactose429);
  o.Numero("GordurasSaturadas429", n.GordurasSaturadas429);
  o.Enumeracao("UndPorcao429", n.UndPorcao429, kUndPorcao429);
  o.Enumeracao("PartDecMedidaCaseira429", n.PartDecMedidaCaseira429, kPartDecimal429);
  o.Inteiro("ImprimeLactoseGalactose", n.ImprimeLactoseGalactose);
  o.Numero("ProteinasEstendido429", n.ProteinasEstendido429);
  o.Numero("GordurasTotaisEstendido429", n.GordurasTotaisEstendido429);
  o.Numero("AcucaresAdicionadosEstendido429", n.AcucaresAdicionadosEstendido429);
  o.Numero("AcucaresTotaisEstendido429", n.AcucaresTotaisEstendido429);
  o.Logico("ImprimeCamposEstendido", n.ImprimeCamposEstendido);
}

// Reads a nested object if it is present; otherwise its fields stay as they are. The inner Objeto
// ends with the block, so its unknown members are refused right after `ler`, with the parent's
// path in front, as in "Produtos[2].Tara".
template <typename F>
void Sub(Objeto& pai, const char* nome, F&& ler) {
  if (const Json* v = pai.Membro(nome)) {
    Objeto o(*v, pai.Caminho(nome));
    ler(o);
  }
}

void Item(Objeto& o, TKrvCargaBalItem& it) {
  o.Dinheiro("ValorVenda", it.ValorVenda);
  o.Inteiro("ModeloEtiqueta", it.ModeloEtiqueta);
  o.Texto("Descricao", it.Descricao);
  o.Inteiro("Codigo", it.Codigo);
  o.Enumeracao("Tipo", it.Tipo, kTipoVenda);
  o.Inteiro("Validade", it.Validade);
  o.Texto("Lote", it.Lote);
  o.Enumeracao("TipoValidade", it.TipoValidade, kTipoValidade);
  Sub(o, "Setor", [&](Objeto& s) {
    s.Inteiro("Codigo", it.Setor.Codigo);
    s.Texto("Descricao", it.Setor.Descricao);
  });
  Sub(o, "Nutricional", [&](Objeto& s) { Nutricional(s, it.Nutricional); });
  Sub(o, "Tara", [&](Objeto& s) {
    s.Inteiro("Codigo", it.Tara.Codigo);
    s.Texto("Descricao", it.Tara.Descricao);
    s.Dinheiro("Valor", it.Tara.Valor);
    s.Inteiro("TipoTara", it.Tara.TipoTara);
    s.Dinheiro("ValorMaximoTara", it.Tara.ValorMaximoTara);
  });
  Sub(o, "Fornecedor", [&](Objeto& s) {
    auto& f = it.Fornecedor;
    s.Inteiro("Codigo", f.Codigo);
    s.Texto("Observacao", f.Observacao);
    s.Texto("Descricao1", f.Descricao1);
    s.Texto("Descricao2", f.Descricao2);
    s.Texto("Descricao3", f.Descricao3);
    s.Texto("Descricao4", f.Descricao4);
    s.Texto("Descricao5", f.Descricao5);
  });
  // Fracionador and Conservacao share these member names, so the fields are passed by reference
  // and one reader serves both.
  auto tres = [](Objeto& s, int16_t& codigo, std::string& obs, std::string& d1, std::string& d2, std::string& d3) {
    s.Inteiro("Codigo", codigo);
    s.Texto("Observacao", obs);
    s.Texto("Descricao1", d1);
    s.Texto("Descricao2", d2);
    s.Texto("Descricao3", d3);
  };
  Sub(o, "Fracionador", [&](Objeto& s) {
    auto& f = it.Fracionador;
    tres(s, f.Codigo, f.Observacao, f.Descricao1, f.Descricao2, f.Descricao3);
  });
  Sub(o, "Conservacao", [&](Objeto& s) {
    auto& c = it.Conservacao;
    tres(s, c.Codigo, c.Observacao, c.Descricao1, c.Descricao2, c.Descricao3);
  });
  // Takes pointers to the five line fields so that Linha1 to Linha5 are written in place for both
  // Extra1 and Extra2; the array is needed only during the call.
  auto linhas = [](Objeto& s, int16_t& codigo, std::string& obs, std::string* l[5]) {
    s.Inteiro("Codigo", codigo);
    s.Texto("Observacao", obs);
    const char* nomes[5] = {"Linha1", "Linha2", "Linha3", "Linha4", "Linha5"};
    for (int i = 0; i < 5; ++i) s.Texto(nomes[i], *l[i]);
  };
  Sub(o, "Extra1", [&](Objeto& s) {
    auto& e = it.Extra1;
    std::string* l[5] = {&e.Linha1, &e.Linha2, &e.Linha3, &e.Linha4, &e.Linha5};
    linhas(s, e.Codigo, e.Observacao, l);
  });
  Sub(o, "Extra2", [&](Objeto& s) {
    auto& e = it.Extra2;
    std::string* l[5] = {&e.Linha1, &e.Linha2, &e.Linha3, &e.Linha4, &e.Linha5};
    linhas(s, e.Codigo, e.Observacao, l);
  });
  // These codes are read independently of the Codigo inside each sub-object; nothing here compares
  // them or copies one to the other.
  o.Inteiro("CodigoTexto1", it.CodigoTexto1);
  o.Inteiro("CodigoTexto2", it.CodigoTexto2);
  o.Inteiro("CodigoTexto3", it.CodigoTexto3);
  o.Inteiro("CodigoInfoNutr", it.CodigoInfoNutr);
  o.Inteiro("CodigoTara", it.CodigoTara);
  o.Inteiro("CodigoFornecedor", it.CodigoFornecedor);
  o.Inteiro("CodigoFracionador", it.CodigoFracionador);
  o.Inteiro("CodigoConservacao", it.CodigoConservacao);
  o.Inteiro("ImpValidade", it.ImpValidade);
  o.Inteiro("ImpEmbalagem", it.ImpEmbalagem);
  o.Texto("EAN13Fornecedor", it.EAN13Fornecedor);
  Sub(o, "InformacaoExtra", [&](Objeto& s) {
    s.Inteiro("Codigo", it.InformacaoExtra.Codigo);
    s.Texto("Observacao", it.InformacaoExtra.Observacao);
    s.Texto("Receita", it.InformacaoExtra.Receita);
  });
  Sub(o, "Teclado", [&](Objeto& s) {
    s.Inteiro("Tecla", it.Teclado.Tecla);
    s.Inteiro("Pagina_Teclado", it.Teclado.Pagina_Teclado);
    s.Inteiro("Codigo_Teclado", it.Teclado.Codigo_Teclado);
  });
  o.Inteiro("CodigoExtra1", it.CodigoExtra1);
  o.Inteiro("CodigoExtra2", it.CodigoExtra2);
}

// Codigo, Senha and MinutosLogoff are texts: "007" keeps its zeros, and a JSON number such as 15
// is refused.
void Operador(Objeto& o, TKrvCargaBalOperador& op) {
  o.Texto("Codigo", op.Codigo);
  o.Texto("Nome", op.Nome);
  o.Caractere("Tipo", op.Tipo);
  o.Caractere("Bloqueado", op.Bloqueado);
  o.Texto("Senha", op.Senha);
  o.Caractere("Logoff", op.Logoff);
  o.Texto("MinutosLogoff", op.MinutosLogoff);
  o.Texto("NomeCompleto", op.NomeCompleto);
  o.Texto("CodigoBarras", op.CodigoBarras);
}

}  // namespace

void CarregarCargaBalJson(const Json& documento, TKrvCargaBal& carga) {
  Objeto raiz(documento, "carga");
  if (const Json* m = raiz.Membro("Modelo")) {
    // A Modelo that is not a string takes the same -1 path as an unknown name, so both give one
    // message.
    const int modelo = m->is_string() ? ModeloCargaBalPorNome(m->get<std::string>()) : -1;
    if (modelo < 0) Objeto::Falha("carga.Modelo", "valor desconhecido " + m->dump());
    carga.Modelo = static_cast<TKrvCargaBalModelo>(modelo);
  }
  // An absent or null list adds nothing, and so does an empty array. Indexes in paths count from
  // 0, and each element's Objeto closes before the next one opens, so an unknown member is
  // reported at the first element that has it.
  auto lista = [&](const char* nome, auto&& ler) {
    const Json* v = raiz.Membro(nome);
    if (!v) return;
    if (!v->is_array()) Objeto::Falha(raiz.Caminho(nome), "deve ser uma lista");
    for (size_t i = 0; i < v->size(); ++i) {
      Objeto o((*v)[i], std::string(nome) + "[" + std::to_string(i) + "]");
      ler(o);
    }
  };
  lista("Produtos", [&](Objeto& o) { Item(o, carga.Produtos.New()); });
  // Products are read before operators whatever their order in the document. Unknown top-level
  // members are refused last, when `raiz` goes out of scope.
  lista("Operadores", [&](Objeto& o) { Operador(o, carga.Operadores.New()); });
}

}  // namespace kv::scales
