// The Toledo writer: the single TXITENS file of modToledo and the MGV file sets (MGV5 Ver1, MGV5, MGV6,
// MGV7) with the Triunfo RDC 429 set, which shares them but for its nutrition record.
#include <string>
#include <vector>

#include "scales/krv_carga_bal_geracao.h"

namespace kv::scales::geracao {

namespace {

// The numbers matter: GerarToledo takes the layout as a plain int, and the two wrappers at the end
// pass 4 and 5 as literals, so renumbering these would silently change what they write.
enum Layout { kToledo = 0, kVer1 = 1, kMgv5 = 2, kMgv6 = 3, kMgv7 = 4, kTriunfo = 5 };

// A sale type without a case of its own falls to "0".
const char* TipoToledo(TKrvCargaBalTipoVenda t) {
  switch (t) {
    case tpvUnidade:
      return "1";
    case tpvEAN13:
      return "2";
    case tpvEAN13Und:
      return "5";
    default:
      return "0";
  }
}

// The print flags go as the first character of their decimal text.
std::string PrimeiroDigito(int16_t v) { return std::to_string(v).substr(0, 1); }

// Adds v to the character '0', so v must be from 0 to 9 to give a digit: 7 gives "7", but 12 would
// give "<".
std::string Digito(int v) { return std::string(1, static_cast<char>('0' + v)); }
// Tens, then units, with the leading zero kept: 7 gives "07" and 23 gives "23". The value must be
// from 0 to 99.
std::string DoisDigitos(int v) { return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)}; }

// The whole product in one record, recipe text included. GerarToledo therefore writes nothing else
// for a product in the kToledo layout.
void ItemToledo(Geracao& g, const TKrvCargaBalItem& it) {
  Registro(g, lItens, 320)
      .N(it.Setor.Codigo, 2, "Setor.Codigo")
      .N(it.ModeloEtiqueta, 2, "ModeloEtiqueta")
      .C(TipoToledo(it.Tipo))
      .N(it.Codigo, 6, "Codigo")
      .V(it.ValorVenda, 6, 2, "ValorVenda")
      .N(it.Validade, 3, "Validade")
      .T(it.Descricao, 50)
      .T(it.InformacaoExtra.Receita, 250)
      .Adicionar();
}

// The product record of the other five layouts. They share the fields up to the description, then
// part ways at the codes that point to other records. codigoInfo must be the number GerarToledo
// puts on the recipe record, or the product would point to another text.
void ItemMgv(Geracao& g, const TKrvCargaBalItem& it, int layout, int32_t codigoInfo) {
  Registro r(g, lItens, 150);
  r.N(it.Setor.Codigo, 2, "Setor.Codigo")
      .C(TipoToledo(it.Tipo))
      .N(it.Codigo, 6, "Codigo")
      .V(it.ValorVenda, 6, 2, "ValorVenda")
      .N(it.Validade, 3, "Validade")
      .T(it.Descricao, 50);
  // kVer1 refers to the recipe by the product's own code and gives the nutrition code 4 places
  // instead of 6; codigoInfo isn't read here, as the caller set it to the same product code.
  if (layout == kVer1) {
    r.N(it.Codigo, 6, "Codigo").C("000").N(it.Nutricional.Codigo, 4, "Nutricional.Codigo");
  } else {
    r.N(codigoInfo, 6, "InformacaoExtra.Codigo").C("0000").N(it.Nutricional.Codigo, 6, "Nutricional.Codigo");
  }
  r.C(PrimeiroDigito(it.ImpValidade))
      .C(PrimeiroDigito(it.ImpEmbalagem))
      .N(it.CodigoFornecedor, 4, "CodigoFornecedor")
      .Z(it.Lote, 12)
      .C("00000000000")
      .C("0");
  // The kVer1 record ends here, without the tare, packer, extra field, conservation and supplier
  // barcode fields.
  if (layout == kVer1) {
    r.C("00").Adicionar();
    return;
  }
  r.C("0000").N(it.CodigoTara, 4, "CodigoTara").N(it.CodigoFracionador, 4, "CodigoFracionador");
  // MGV5 writes no extra field records (see extras in GerarToledo), so eight zeros stand where the
  // later layouts put the two extra codes, and the conservation code follows in either case.
  if (layout == kMgv5)
    r.C("00000000");
  else
    r.N(it.CodigoExtra1, 4, "CodigoExtra1").N(it.CodigoExtra2, 4, "CodigoExtra2");
  r.N(it.CodigoConservacao, 4, "CodigoConservacao").Z(it.EAN13Fornecedor, 12).Adicionar();
}

// Hands the heading back as text instead of adding it to lTeclas, so that GerarToledo can drop
// repeats and place the headings before the keys. It depends only on the keyboard number, so
// products on the same keyboard give identical text.
std::string Cabecalho(Geracao& g, const TKrvCargaBalItem& it) {
  return Registro(g, lTeclas, 105)
      .C("OBS")
      .N(it.Teclado.Codigo_Teclado, 2, "Teclado.Codigo_Teclado")
      .T("TECLADO " + std::to_string(it.Teclado.Codigo_Teclado), 100)
      .Tirar();
}

// Ties one key, found by keyboard, page and key number, to a product code. The caller makes sure
// that Tecla is above 0.
void Tecla(Geracao& g, const TKrvCargaBalItem& it) {
  Registro(g, lTeclas, 291)
      .N(it.Teclado.Codigo_Teclado, 2, "Teclado.Codigo_Teclado")
      .N(it.Teclado.Pagina_Teclado, 1, "Teclado.Pagina_Teclado")
      .N(it.Teclado.Tecla, 2, "Teclado.Tecla")
      .N(it.Codigo, 6, "Codigo")
      .C("0")
      .T(it.Descricao, 24)
      .Brancos(255)
      .Adicionar();
}

// The fields up to Sodio are common to the layouts that reach this method; MGV7 and Triunfo append
// the 429 values to the same record. The portion and household measure units go through Digito and
// DoisDigitos, so their ranges apply here.
void Nutricao(Geracao& g, const TKrvCargaBalItem& it, int layout) {
  const TKrvCargaBalNutricional& n = it.Nutricional;
  Registro r(g, lNutricao, 131);
  r.C("N")
      .N(n.Codigo, 6, "Nutricional.Codigo")
      .C("0")
      .N(n.Qtd, 3, "Nutricional.Qtd")
      .C(Digito(n.UndPorcao))
      .N(n.PartInteira, 2, "Nutricional.PartInteira")
      .C(Digito(n.PartDecimal))
      .C(DoisDigitos(n.MedCaseira))
      .N(n.ValorEnergetico, 4, "Nutricional.ValorEnergetico")
      .V(n.Carboidrato, 4, 1, "Nutricional.Carboidrato")
      .V(n.Proteina, 3, 1, "Nutricional.Proteina")
      .V(n.GorduraTotal, 3, 1, "Nutricional.GorduraTotal")
      .V(n.GorduraSaturada, 3, 1, "Nutricional.GorduraSaturada")
      .V(n.GorduraTrans, 3, 1, "Nutricional.GorduraTrans")
      .V(n.Fibra, 3, 1, "Nutricional.Fibra")
      .V(n.Sodio, 5, 1, "Nutricional.Sodio");
  // A bar separates the two halves, and MGV7 has four zeros before it that Triunfo lacks. The
  // second half takes its values from the separate 429 fields, not from the ones already written.
  if (layout == kMgv7 || layout == kTriunfo) {
    r.C(layout == kMgv7 ? "0000|" : "|")
        .C(n.QtdeAutomaticaPorcao429 ? "1" : "0")
        .N(n.QtdePorcEmb429, 3, "Nutricional.QtdePorcEmb429")
        .N(n.QtdePorcao429, 3, "Nutricional.QtdePorcao429")
        .C(Digito(n.UndPorcao429))
        .N(n.PartIntMedidaCaseira429, 2, "Nutricional.PartIntMedidaCaseira429")
        .C(Digito(n.PartDecMedidaCaseira429))
        .C(DoisDigitos(n.MedCaseira429))
        .N(n.ValorEnergetico429, 4, "Nutricional.ValorEnergetico429")
        .V(n.Carboidrato429, 4, 1, "Nutricional.Carboidrato429")
        .D(n.AcucaresTotais429, 3, 1, "Nutricional.AcucaresTotais429")
        .D(n.AcucaresAdicionados429, 3, 1, "Nutricional.AcucaresAdicionados429")
        .D(n.Proteinas429, 3, 1, "Nutricional.Proteinas429")
        .D(n.GordurasTotais429, 3, 1, "Nutricional.GordurasTotais429")
        .D(n.GordurasSaturadas429, 3, 1, "Nutricional.GordurasSaturadas429")
        .D(n.GordurasTrans429, 3, 1, "Nutricional.GordurasTrans429")
        .D(n.FibraAlimentar429, 3, 1, "Nutricional.FibraAlimentar429")
        .D(n.Sodio429, 5, 1, "Nutricional.Sodio429")
        .N(n.AltoAcucar429, 1, "Nutricional.AltoAcucar429")
        .N(n.AltoGordura429, 1, "Nutricional.AltoGordura429")
        .N(n.AltoSodio429, 1, "Nutricional.AltoSodio429")
        .D(n.Lactose429, 5, 1, "Nutricional.Lactose429")
        .D(n.Galactose429, 5, 1, "Nutricional.Galactose429");
    // Triunfo stops at Galactose429. MGV7 goes on with the lactose and galactose print flag, and
    // the four extended values follow only when ImprimeCamposEstendido is set.
    if (layout == kMgv7) {
      r.N(n.ImprimeLactoseGalactose, 1, "Nutricional.ImprimeLactoseGalactose");
      if (n.ImprimeCamposEstendido)
        r.D(n.AcucaresAdicionadosEstendido429, 5, 1, "Nutricional.AcucaresAdicionadosEstendido429")
            .D(n.AcucaresTotaisEstendido429, 5, 1, "Nutricional.AcucaresTotaisEstendido429")
            .D(n.GordurasTotaisEstendido429, 5, 1, "Nutricional.GordurasTotaisEstendido429")
            .D(n.ProteinasEstendido429, 5, 1, "Nutricional.ProteinasEstendido429");
    }
  }
  // Several products may carry the same nutrition code, hence AdicionarUnica and not the Adicionar
  // used for the product record.
  r.AdicionarUnica();
}

// Triunfo takes the short form here, along with kVer1 and MGV5, although it sides with MGV6 and
// MGV7 on the extra fields.
void Tara(Geracao& g, const TKrvCargaBalTaras& t, int layout) {
  Registro r(g, lTaras, 38);
  if (layout == kMgv6 || layout == kMgv7) {
    r.C("N").N(t.Codigo, 4, "Tara.Codigo").N(t.TipoTara, 1, "Tara.TipoTara").V(t.Valor, 6, 3, "Tara.Valor");
    // Only tare type 1 has a maximum; the other types put six zeros in its place before the
    // description.
    if (t.TipoTara == 1)
      r.V(t.ValorMaximoTara, 6, 3, "Tara.ValorMaximoTara");
    else
      r.C("000000");
  } else {
    r.N(t.Codigo, 4, "Tara.Codigo").V(t.Valor, 6, 3, "Tara.Valor");
  }
  r.T(t.Descricao, 20).AdicionarUnica();
}

// Code, observation and 56-character text lines: suppliers, packers, conservation, extra fields.
void Texto(Geracao& g, Lista lista, int16_t codigo, const char* campo, const std::string& observacao,
           const std::vector<const std::string*>& linhas) {
  // The pointers in linhas refer to strings of the caller's item, which must outlive the call.
  // Their order is the line order, and their number sets the length: five for suppliers and extra
  // fields, three for packers and conservation.
  Registro r(g, lista, 384);
  r.N(codigo, 4, campo).T(observacao, 100);
  for (const std::string* l : linhas) r.T(*l, 56);
  r.AdicionarUnica();
}

}  // namespace

// One pass over the products fills all the lists at once, each record going to the list named in
// its Registro; the keyboard headings and the operators come after the loop. A new layout has to
// be placed in each of the tests on layout, here and in the record methods above.
void GerarToledo(Geracao& g, int layout) {
  TKrvCargaBal& carga = g.carga;
  const bool teclas = layout == kMgv5 || layout == kMgv6 || layout == kMgv7 || layout == kTriunfo;
  // MGV5 writes its keys without headings.
  const bool cabecalhos = teclas && layout != kMgv5;
  const bool extras = layout == kMgv6 || layout == kMgv7 || layout == kTriunfo;
  // Headings turn up one by one while keys are already being added, so they wait here until the
  // loop is done.
  Linhas cabecalhosTeclado;
  const int total = carga.Produtos.Count();
  for (int i = 0; i < total; ++i) {
    TKrvCargaBalItem& it = carga.Produtos.Items(i);
    g.Produto(i, it);
    if (layout == kToledo) {
      ItemToledo(g, it);
      g.ProgressoProduto(i, it);
      continue;
    }
    int32_t codigoInfo = it.Codigo;
    // kVer1 keeps the product code. MGV5 asks the item for its code under modToledoMGV5, while
    // MGV6, MGV7 and Triunfo all ask under modToledoMGV6.
    if (layout != kVer1) codigoInfo = it.CodigoInformacaoExtra(layout == kMgv5 ? modToledoMGV5 : modToledoMGV6);
    ItemMgv(g, it, layout, codigoInfo);
    // A key number of 0 means the product has no key, so it brings neither a key record nor a
    // heading.
    if (teclas && it.Teclado.Tecla > 0) {
      if (cabecalhos) {
        std::string c = Cabecalho(g, it);
        bool ja = false;
        // The whole line is compared, so products on keyboards 1, 1 and 2 leave two headings, in
        // the order first met.
        for (size_t k = 0; k < cabecalhosTeclado.Count() && !ja; ++k) ja = cabecalhosTeclado.Linha(k) == c;
        if (!ja) cabecalhosTeclado.Adicionar(c);
      }
      Tecla(g, it);
    }
    // A recipe of one or two characters counts as none. The code is the same codigoInfo given to
    // ItemMgv, which is what joins the product to this text.
    if (campos::Caracteres(it.InformacaoExtra.Receita) > 2)
      Registro(g, lReceitas, 946)
          .N(codigoInfo, 6, layout == kVer1 ? "Codigo" : "InformacaoExtra.Codigo")
          .T(it.InformacaoExtra.Observacao, 100)
          .T(it.InformacaoExtra.Receita, 840)
          .AdicionarUnica();
    // From here on, a code of 0 or less means the product has no such entry, and no record is
    // written for it.
    if (it.Nutricional.Codigo > 0) Nutricao(g, it, layout);
    if (it.Tara.Codigo > 0) Tara(g, it.Tara, layout);
    const auto& f = it.Fornecedor;
    if (f.Codigo > 0)
      Texto(g, lFornecedores, f.Codigo, "Fornecedor.Codigo", f.Observacao,
            {&f.Descricao1, &f.Descricao2, &f.Descricao3, &f.Descricao4, &f.Descricao5});
    const auto& fr = it.Fracionador;
    if (fr.Codigo > 0)
      Texto(g, lFracionadores, fr.Codigo, "Fracionador.Codigo", fr.Observacao,
            {&fr.Descricao1, &fr.Descricao2, &fr.Descricao3});
    const auto& co = it.Conservacao;
    if (co.Codigo > 0)
      Texto(g, lConservacao, co.Codigo, "Conservacao.Codigo", co.Observacao,
            {&co.Descricao1, &co.Descricao2, &co.Descricao3});
    if (extras) {
      const auto& e1 = it.Extra1;
      if (e1.Codigo > 0)
        Texto(g, lExtra1, e1.Codigo, "Extra1.Codigo", e1.Observacao,
              {&e1.Linha1, &e1.Linha2, &e1.Linha3, &e1.Linha4, &e1.Linha5});
      const auto& e2 = it.Extra2;
      if (e2.Codigo > 0)
        Texto(g, lExtra2, e2.Codigo, "Extra2.Codigo", e2.Observacao,
              {&e2.Linha1, &e2.Linha2, &e2.Linha3, &e2.Linha4, &e2.Linha5});
    }
    if (it.Setor.Codigo > 0)
      Registro(g, lDepartamentos, 42).N(it.Setor.Codigo, 2, "Setor.Codigo").T(it.Setor.Descricao, 40).AdicionarUnica();
    g.ProgressoProduto(i, it);
  }
  // Puts the collected headings ahead of all the keys. It must come after the loop, when both
  // lists are complete.
  if (!cabecalhosTeclado.Vazia()) g[lTeclas].Preceder(cabecalhosTeclado);
  // Only MGV6 and MGV7 have operators. The other layouts leave here, so a step meant for them must
  // stand above this line.
  if (layout != kMgv6 && layout != kMgv7) return;
  for (int i = 0; i < carga.Operadores.Count(); ++i) {
    const TKrvCargaBalOperador& op = carga.Operadores.Items(i);
    Registro r(g, lOperadores, 105);
    // The full name is turned into Cp1252 before it is cut, so the limit of 40 counts one byte per
    // character, which UTF-8 text would not do for accented letters.
    r.Z(op.Codigo, 3)
        .T(campos::PrimeiraPalavra(op.Nome), 12)
        .TBytes(campos::Caractere(op.Tipo), 1)
        .TBytes(campos::Caractere(op.Bloqueado), 1)
        .Z(op.Senha, 4)
        .TBytes(campos::Caractere(op.Logoff), 1)
        .Z(op.MinutosLogoff, 3)
        .TBytes(campos::TruncarNaPalavra(campos::Cp1252(op.NomeCompleto), 40), 40);
    if (layout == kMgv7) r.T(op.CodigoBarras, 40);
    r.Adicionar();
    g.ProgressoOperador(i, op);
  }
}

// 4 is kMgv7.
void GerarToledoMGV7(Geracao& g) { GerarToledo(g, 4); }

// 5 is kTriunfo.
void GerarTriunfo(Geracao& g) { GerarToledo(g, 5); }

}  // namespace kv::scales::geracao
