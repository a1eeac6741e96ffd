#include "sync/sincronizacao_venda.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "core/dm.h"
#include "core/formato_br.h"
#include "core/resource_json.h"
#include "sync/api_config.h"
#include "sync/gravador_lote.h"
#include "sync/sincronizacao_transacoes.h"
#include "sync/sincronizacao_ui.h"

namespace kv::sync {

using namespace transacoes;

namespace {

constexpr int kPagina = 1500;

// The id of the PIX or card receipt that paid a payment line in advance. A null, missing or word id
// was stored as receipt 0, a link to no receipt that prints the wrong proof: the record is refused.
long long IdRecebimento(const Json& recebimento, const std::string& membro) {
  std::string texto;
  long long id = 0;
  const Json* v = recebimento.contains(membro) ? &recebimento[membro] : nullptr;
  if (!v || v->is_null() || !core::JsonValorComoTexto(*v, texto) || !core::TryStrToInt64(Aparar(texto), id))
    throw std::runtime_error("Recebimento antecipado sem código válido: " + membro + " = " +
                             (v && !v->is_null() ? texto : std::string("null")));
  return id;
}

bool Final(const std::string& status) { return status == "Cancelado" || status == "Cancelada" || status == "Finalizada"; }

// The local copies of a sale with the key `chave` give way to the server's copy held under `novo`:
// the sale domain deletes their own rows, every other row that named them follows to `novo`.
void AbsorverVendas(TSincronizacaoPai& s, const std::vector<long long>& antigos, long long novo,
                    const std::string& chave, const std::string& numero) {
  if (antigos.empty()) return;
  if (GanchosVendaSinc().ExcluirVendasComIdpkNegativo)
    GanchosVendaSinc().ExcluirVendasComIdpkNegativo(*s.ConexaoSinc(), *s.TransacaoSinc(), chave);
  for (long long antigo : antigos) {
    // A copy still here (its deletion failed) keeps its rows: moved, its items would join the server's.
    if (Abrir(s, "select 1 from venda where ven_idpk = :a", {{"a", antigo}})->Eof())
      RenumerarVenda(s, antigo, novo, numero);
  }
}

struct TGravadoresVenda {
  TGravadorLote vendaChave, vendaId, itens, adicionais, pagamentos, parcelas;
  TGravadoresVenda(db::Connection& c, db::Transaction* t)
      : vendaChave(c, t, "venda", "ven_idempotente"),
        vendaId(c, t, "venda", "ven_idpk"),
        itens(c, t, "venda_itens", "vei_idpk"),
        adicionais(c, t, "item_adicional", "ita_idpk"),
        pagamentos(c, t, "venda_forma_pagamento", "vfp_idpk"),
        parcelas(c, t, "venda_forma_pagamento_parcela", "vpp_idpk") {}
  void Reiniciar() {
    for (TGravadorLote* g : {&vendaChave, &vendaId, &itens, &adicionais, &pagamentos, &parcelas}) g->Reiniciar();
  }
};

struct TLinhaVenda {
  long long id = 0, produto = 0, pacote = 0;
  QDateTime insercao;
  double unitario = 0;
};

// A sale line as the columns "vei_idpk, vei_produto_idpk, vei_produto_pacote_barra_idpk, vei_data_insercao,
// vei_valor_unitario" read it.
TLinhaVenda LerLinhaVenda(db::Query& q) {
  TLinhaVenda l;
  l.id = q.Fields(0).AsLargeInt();
  l.produto = q.Fields(1).AsLargeInt();
  l.pacote = q.Fields(2).IsNull() ? 0 : q.Fields(2).AsLargeInt();
  if (!q.Fields(3).IsNull()) l.insercao = q.Fields(3).AsDateTime();
  l.unitario = q.Fields(4).AsFloat();
  return l;
}

const char* const kColunasLinha =
    "select vei_idpk, vei_produto_idpk, vei_produto_pacote_barra_idpk, vei_data_insercao, vei_valor_unitario "
    "from venda_itens where vei_venda_idpk = :v and ";

// The order lines that partial sales took quantities from, read before the server's copy replaces
// the order's lines with lines of its own ids (a line the device added goes up without an id).
struct TLinhasTomadas {
  std::vector<long long> parciais;
  std::vector<TLinhaVenda> linhas;  // the order's active lines some partial sale names, in the counter's order
};

TLinhasTomadas LinhasTomadasDoPedido(TSincronizacaoPai& s, long long pedido) {
  TLinhasTomadas t;
  auto parciais = Abrir(s, "select ven_idpk from venda where ven_origem = 1 and ven_origem_id = :p",
                        {{"p", std::to_string(pedido)}});
  for (; !parciais->Eof(); parciais->Next()) t.parciais.push_back(parciais->Fields(0).AsLargeInt());
  if (t.parciais.empty()) return t;
  std::set<long long> nomeadas;
  for (long long parcial : t.parciais) {
    auto q = Abrir(s, "select distinct origem_idpk from venda_itens where vei_venda_idpk = :v and origem_idpk is not null",
                   {{"v", parcial}});
    for (; !q->Eof(); q->Next()) nomeadas.insert(q->Fields(0).AsLargeInt());
  }
  auto q = Abrir(s, std::string(kColunasLinha) + "vei_item_pai_idpk is null and situacao = 'A'", {{"v", pedido}});
  for (; !q->Eof(); q->Next())
    if (nomeadas.count(q->Fields(0).AsLargeInt())) t.linhas.push_back(LerLinhaVenda(*q));
  // Server ids ascending, then the device's in the order added (the order the lines went up in).
  std::sort(t.linhas.begin(), t.linhas.end(), [](const auto& a, const auto& b) {
    if ((a.id > 0) != (b.id > 0)) return a.id > 0;
    return a.id > 0 ? a.id < b.id : a.id > b.id;
  });
  return t;
}

bool MesmoSegundo(const QDateTime& a, const QDateTime& b) {
  return a.isValid() && b.isValid() && a.toSecsSinceEpoch() == b.toSecsSinceEpoch();
}

// The server's line that takes the place of a line gone with the local copy: the same product and package,
// one inserted at the same moment first, then one at the same price, else the first left. Marked as used.
const TLinhaVenda* LinhaCorrespondente(const TLinhaVenda& antiga, const std::vector<TLinhaVenda>& novas,
                                       std::set<long long>& usadas) {
  const TLinhaVenda* escolhida = nullptr;
  int melhor = -1;
  for (const auto& n : novas) {
    if (usadas.count(n.id) || n.produto != antiga.produto || n.pacote != antiga.pacote) continue;
    const int nota =
        (MesmoSegundo(antiga.insercao, n.insercao) ? 2 : 0) + (std::fabs(n.unitario - antiga.unitario) < 1e-6 ? 1 : 0);
    if (nota > melhor) {
      melhor = nota;
      escolhida = &n;
    }
  }
  if (escolhida) usadas.insert(escolhida->id);
  return escolhida;
}

// The sale's local lines some return names, read before the server's copy replaces them.
std::vector<TLinhaVenda> LinhasDevolvidas(TSincronizacaoPai& s, long long venda) {
  std::vector<TLinhaVenda> linhas;
  auto q = Abrir(s,
                 std::string(kColunasLinha) +
                     "vei_idpk < 0 and exists (select 1 from devolucao_item where dei_venda_itens_idpk = vei_idpk) "
                     "order by vei_idpk desc",
                 {{"v", venda}});
  for (; !q->Eof(); q->Next()) linhas.push_back(LerLinhaVenda(*q));
  return linhas;
}

// Fault mended (returned item naming a line no sale has): once the server's lines are written, the
// returned items of the sale's local lines name the server's line that took each one's place.
void SeguirLinhasDevolvidas(TSincronizacaoPai& s, long long venda, const std::vector<TLinhaVenda>& devolvidas) {
  if (devolvidas.empty()) return;
  std::vector<TLinhaVenda> novas;
  auto q = Abrir(s, std::string(kColunasLinha) + "vei_idpk > 0 order by vei_idpk", {{"v", venda}});
  for (; !q->Eof(); q->Next()) novas.push_back(LerLinhaVenda(*q));
  std::set<long long> usadas;
  db::Query u(*s.ConexaoSinc(), s.TransacaoSinc());
  for (const auto& antiga : devolvidas)
    if (const TLinhaVenda* escolhida = LinhaCorrespondente(antiga, novas, usadas))
      Exec(u, "update devolucao_item set dei_venda_itens_idpk = :novo where dei_venda_itens_idpk = :antigo",
           {{"novo", escolhida->id}, {"antigo", antiga.id}});
}

// Once the server's lines are written: a partial sale's line taken from an order line that is gone
// names the server's line for the same product and package (one inserted at the same moment first,
// then one at the same price, else the first left), so that undoing it gives the quantity back to
// that line instead of bringing it back as a second line of the product.
void SeguirLinhasTomadas(TSincronizacaoPai& s, long long pedido, const TLinhasTomadas& t) {
  if (t.linhas.empty()) return;
  std::vector<TLinhaVenda> novas;
  std::set<long long> antigas;
  for (const auto& l : t.linhas) antigas.insert(l.id);
  auto q = Abrir(s, std::string(kColunasLinha) + "vei_item_pai_idpk is null and situacao = 'A' order by vei_idpk",
                 {{"v", pedido}});
  std::set<long long> presentes;
  for (; !q->Eof(); q->Next()) {
    const TLinhaVenda l = LerLinhaVenda(*q);
    presentes.insert(l.id);
    if (!antigas.count(l.id)) novas.push_back(l);
  }
  std::set<long long> usadas;
  db::Query u(*s.ConexaoSinc(), s.TransacaoSinc());
  for (const auto& antiga : t.linhas) {
    if (presentes.count(antiga.id)) continue;
    const TLinhaVenda* escolhida = LinhaCorrespondente(antiga, novas, usadas);
    if (!escolhida) continue;
    for (long long parcial : t.parciais)
      Exec(u, "update venda_itens set origem_idpk = :novo where vei_venda_idpk = :v and origem_idpk = :antigo",
           {{"novo", escolhida->id}, {"v", parcial}, {"antigo", antiga.id}});
  }
}

const Json* Array(const Json& o, const char* membro) {
  if (!o.contains(membro) || !o[membro].is_array()) return nullptr;
  return &o[membro];
}

void ComPadrao(Json& o, const char* chave, const Json& valor) {
  if (!o.contains(chave)) o[chave] = valor;
}

// Writes one sale: its header (matched by id when `porId`, else by its key), then its items, kit parts
// and add-ons, then its payment lines and instalments; each stage logs its own tag and raises again.
void GravarVenda(TSincronizacaoPai& s, Json& obj, bool porId, const std::string& chave, long long id,
                 const std::string& origemLocal, bool pedidoLocal, long long empresa, TGravadoresVenda* g) {
  // Header.
  Etapa(s, "GetVenda/Venda", [&] {
    if (obj.contains("sistema_integrado") && obj["sistema_integrado"].is_object() &&
        !obj.contains("ven_sistema_integrado_idpk"))
      obj["ven_sistema_integrado_idpk"] = core::PegarJsonTexto(obj, "sistema_integrado.sii_idpk");
    ComPadrao(obj, "sincronizacao", 0);
    // A copy uploaded while its order still had a local id names as its origin an id no order has any
    // more (a link to nothing); the local copy already follows the order's server id: it keeps it and
    // goes up again as a change.
    if (core::PegarJsonTexto(obj, "ven_origem") == "1" && Id(core::PegarJsonTexto(obj, "ven_origem_id")) < 0 &&
        Id(origemLocal) > 0) {
      obj["ven_origem_id"] = origemLocal;
      obj["sincronizacao"] = 1;
    }
    // Without a key the header is written by id: matched by an empty key it would overwrite another sale.
    TGravadorLote& cabecalho = (porId || chave.empty()) ? g->vendaId : g->vendaChave;
    cabecalho.Reservar(1);
    // The JSON filler: an unreadable date is stored as null, not as the zero date 30/12/1899 (a wrong date);
    // an unreadable sale date, which cannot be null, skips this record alone under this step's tag.
    cabecalho.Adicionar(obj, true);
    cabecalho.Executar();
  });

  db::Query q(*s.ConexaoSinc(), s.TransacaoSinc());
  // Items, kit parts and add-ons, when the record carries them.
  Etapa(s, "GetVenda/VendaItens", [&] {
    const Json* itens = Array(obj, "itens");
    if (!itens || itens->empty()) return;
    const TLinhasTomadas tomadas = pedidoLocal ? LinhasTomadasDoPedido(s, id) : TLinhasTomadas{};
    const std::vector<TLinhaVenda> devolvidas = LinhasDevolvidas(s, id);
    Exec(q, "delete from venda_itens where vei_venda_idpk = :v", {{"v", id}});
    Exec(q, "delete from item_adicional where ita_venda_idpk = :v", {{"v", id}});
    // The rows the record can give: every item and kit part, every add-on.
    size_t limiteItens = itens->size(), limiteAdicionais = 0, i = 0, j = 0;
    for (const Json& item : *itens) {
      if (const Json* partes = Array(item, "composicao")) limiteItens += partes->size();
      if (const Json* adicionais = Array(item, "adicional")) limiteAdicionais += adicionais->size();
    }
    for (const Json& item : *itens) {
      if (!item.is_object() || IdJson(item, "vei_idpk") == 0) continue;
      Json linha = item;
      ComPadrao(linha, "situacao", "A");
      g->itens.Adicionar(linha);
      ++i;
      if (const Json* partes = Array(item, "composicao"))
        for (const Json& parte : *partes) {
          if (!parte.is_object() || Aparar(core::PegarJsonTexto(parte, "vei_idpk")).empty()) continue;
          Json l = parte;
          ComPadrao(l, "situacao", "A");
          VerificarLimite(i, limiteItens, "venda_itens");
          g->itens.Adicionar(l);
          ++i;
        }
      if (const Json* adicionais = Array(item, "adicional"))
        for (const Json& a : *adicionais) {
          if (!a.is_object() || Aparar(core::PegarJsonTexto(a, "ita_idpk")).empty()) continue;
          Json l = a;
          ComPadrao(l, "situacao", "A");
          ComPadrao(l, "metodo_sincronizacao", 0);
          VerificarLimite(j, limiteAdicionais, "item_adicional");
          g->adicionais.Adicionar(l);
          ++j;
        }
    }
    g->itens.Executar();
    g->adicionais.Executar();
    SeguirLinhasTomadas(s, id, tomadas);
    SeguirLinhasDevolvidas(s, id, devolvidas);
  });
  // Payment lines and instalments: the local ones always go, the record's (if any) take their place.
  Etapa(s, "GetVenda/FormaPagamento", [&] {
    Etapa(s, "GetVenda/ExluindoFormasPgto", [&] {
      Exec(q,
           "delete from venda_forma_pagamento_parcela where vpp_venda_forma_pagamento_idpk in (select vfp_idpk "
           "from venda_forma_pagamento where vfp_venda_idpk = :v)",
           {{"v", id}});
      Exec(q, "delete from venda_forma_pagamento where vfp_venda_idpk = :v", {{"v", id}});
    });
    if (const Json* formas = Array(obj, "formas_de_pagamento")) {
      size_t limiteParcelas = 0, k = 0;
      for (const Json& forma : *formas)
        if (const Json* parcelas = Array(forma, "parcelas")) limiteParcelas += parcelas->size();
      for (const Json& forma : *formas) {
        if (!forma.is_object() || IdJson(forma, "vfp_idpk") == 0) continue;
        Json linha = forma;
        if (forma.contains("antecipado") && forma["antecipado"].is_object()) {
          const Json& ant = forma["antecipado"];
          // The column is a number: a status that does not read as one (a word such as "Confirmado", a
          // blank) is stored empty and logged. Refused, it would drop the whole sale for its payment status.
          long long status = 0;
          const std::string textoStatus = core::PegarJsonTexto(ant, "status");
          if (core::TryStrToInt64(textoStatus, status)) {
            linha["vfp_antecipado_status"] = status;
          } else {
            linha.erase("vfp_antecipado_status");  // left out: written as null
            if (ant.contains("status") && !ant["status"].is_null())
              RegistrarExcecaoSinc("Status de antecipação não numérico gravado vazio (vfp_idpk " +
                                       std::to_string(IdJson(forma, "vfp_idpk")) + "): \"" + textoStatus + "\"",
                                   "GetVenda/FormaPagamento", s.NomeUnidade());
          }
          if (ant.contains("pix") && ant["pix"].is_object()) {
            linha["vfp_antecipado_pix_idpk"] = IdRecebimento(ant["pix"], "fmp_idpk");
          } else if (ant.contains("cartao") && ant["cartao"].is_object()) {
            const long long cartao = IdRecebimento(ant["cartao"], "fmc_idpk");
            linha["vfp_antecipado_cartao_idpk"] = cartao;
            // The device's own receipt of that charge, by its description, takes the server's id, whatever
            // its origin (a sale's card receipt is of origin 1). Only a receipt not yet on the server and of
            // this company: a stored or another company's row with the same text would be renumbered under
            // an id that is not its own (corrupted data).
            auto existe = Abrir(s, "select count(*) from financeiro_movimento_cartao where fmc_idpk = :c",
                                {{"c", cartao}});
            const std::string descricao = core::PegarJsonTexto(ant, "cartao.fmc_descricao");
            if (cartao > 0 && existe->Fields(0).AsLargeInt() == 0 && !Aparar(descricao).empty()) {
              auto recibo = Abrir(
                  s,
                  "select first 1 fmc_idpk from financeiro_movimento_cartao where fmc_idpk < 0 and "
                  "fmc_empresa_idpk = :e and fmc_descricao = :d order by fmc_idpk desc",
                  {{"e", empresa}, {"d", descricao}});
              if (!recibo->Eof()) RenumerarRecebimento(s, "cartao", recibo->Fields(0).AsLargeInt(), cartao);
            }
          }
        }
        ComPadrao(linha, "situacao", "A");
        g->pagamentos.Adicionar(linha);
        if (const Json* parcelas = Array(forma, "parcelas"))
          for (const Json& parcela : *parcelas) {
            if (!parcela.is_object() || IdJson(parcela, "vpp_idpk") == 0) continue;
            Json l = parcela;
            ComPadrao(l, "situacao", "A");
            VerificarLimite(k, limiteParcelas, "venda_forma_pagamento_parcela");
            g->parcelas.Adicionar(l);
            ++k;
          }
      }
      g->pagamentos.Executar();
      g->parcelas.Executar();
    }
  });
}

}  // namespace

std::string TVenda::Get(const std::string& VenIdpk, const std::string& ChaveIdEmpotente) {
  auto trava = Travar();
  FCompleto = true;
  // The sale open at the counter is left alone. It is read as the screen publishes it at the moment a
  // record would change a sale held here, and the publication stays held from then until the page is
  // committed, so the counter cannot open that sale in between (an order loaded from the list while
  // the receive runs). A record of a sale not held here changes nothing the counter can have open.
  std::unique_lock<std::mutex> publicacao(TravaVendaAberta(), std::defer_lock);
  const auto abertaAgora = [&] {
    if (!publicacao.owns_lock()) publicacao.lock();
    std::pair<std::string, std::string> a;
    if (GanchosVendaSinc().VendaAberta) a = GanchosVendaSinc().VendaAberta();
    else if (SincronizacaoUI().VendaAbertaIdpk) a.first = SincronizacaoUI().VendaAbertaIdpk();
    return std::pair{Aparar(a.first), Aparar(a.second)};
  };
  const long long empresa = Id(EmpresaIdpk());

  std::string retorno;
  TPaginas p;
  p.tamanhoPagina = kPagina;
  p.vazioEncerra = false;
  p.tagGravacao = "GetVenda/VendaCompleta";
  p.url = [&](long long inicial, const std::string& contar) {
    std::string url = UrlApi("Venda/Venda") + PecaEmpresa() + "&fields_remove=acoes,venda_nota_fiscal";
    if (!Aparar(VenIdpk).empty())
      url += "&where=" + UrlEncode("ven_idpk=" + Aparar(VenIdpk));
    else if (!Aparar(ChaveIdEmpotente).empty())
      url += "&chave_idempotente=" + UrlEncode(Aparar(ChaveIdEmpotente));
    else
      url += PecaMarca();
    return url + "&registro_inicial=" + std::to_string(inicial) + "&qtde_registros=" + std::to_string(kPagina) +
           "&tipo_consulta=D&total_registros=" + contar;
  };
  std::unique_ptr<TGravadoresVenda> g;
  const bool ok = BaixarPaginas(p, [&](const Json&, const Json& registros) {
    if (!g) g = std::make_unique<TGravadoresVenda>(*ConexaoSinc(), TransacaoSinc());
    for (const Json& registro : registros) {
      if (!registro.is_object()) continue;
      const std::string idTexto = Aparar(core::PegarJsonTexto(registro, "ven_idpk"));
      const std::string chave = Aparar(core::PegarJsonTexto(registro, "ven_idempotente"));
      const long long id = Id(idTexto);
      bool gravada = false;  // skipped (the open sale, a newer local copy) is not written
      try {
        if (id <= 0) throw std::runtime_error("Venda recebida sem código: " + idTexto);
        // Each record in its own savepoint: a record failing halfway would otherwise keep what already ran
        // (its items deleted while its header was written: a corrupted sale).
        core::DM().ExecInTransaction(*TransacaoSinc(), [&] {
          g->Reiniciar();
          Json obj = registro;
          QDateTime servidor;
          // Only this record is skipped, under the page's tag, not the whole page: one unreadable record would
          // keep every other sale of its page off the device on every receive (lost data).
          if (!core::TryStrToDateTimeBR(core::PegarJsonTexto(obj, "ven_ultima_alteracao"), servidor))
            throw EFalhaRegistro("Data de última alteração ilegível na venda " + idTexto, "GetVenda/VendaCompleta");
          const std::string numero = core::PegarJsonTexto(obj, "ven_numero");

          // The local copies: by the server's id, or by the key only when it is not empty: an empty key would match
          // every local sale without one, and they would be merged into this one or overwritten (lost data).
          std::unique_ptr<db::Query> local;
          // A failed lookup skips this record alone, for the reason given above.
          try {
            Etapa(*this, "GetVenda/ConsultandoVenda", [&] {
              local =
                  chave.empty()
                      ? Abrir(*this,
                              "select ven_idpk, ven_ultima_alteracao, ven_origem, ven_origem_id, ven_tipo, ven_status from venda "
                              "where ven_idpk = :id order by ven_idpk desc",
                              {{"id", id}})
                      : Abrir(*this,
                              "select ven_idpk, ven_ultima_alteracao, ven_origem, ven_origem_id, ven_tipo, ven_status from venda "
                              "where ven_idpk = :id or ven_idempotente = :k order by ven_idpk desc",
                              {{"id", id}, {"k", chave}});
            });
          } catch (const std::exception& e) {
            throw EFalhaRegistro(e.what(), "GetVenda/VendaCompleta");
          }
          if (!local->Eof()) {
            const auto [abertaId, abertaChave] = abertaAgora();
            bool aberta = !abertaChave.empty() && chave == abertaChave;
            for (; !aberta && !local->Eof(); local->Next())
              aberta = !abertaId.empty() && Id(abertaId) == local->Fields(0).AsLargeInt();
            if (aberta) return;
            local->First();
          }
          bool porId = false;
          std::vector<long long> negativos;
          QDateTime horaLocal;
          bool primeiro = true;
          long long maisNovo = 0;
          std::string origemLocal, statusLocal;
          bool pedidoLocal = false;
          for (; !local->Eof(); local->Next()) {
            const long long l = local->Fields(0).AsLargeInt();
            if (primeiro) {
              maisNovo = l;
              horaLocal = local->Fields(1).IsNull() ? QDateTime() : local->Fields(1).AsDateTime();
              if (local->Fields(2).AsLargeInt() == 1) origemLocal = Aparar(local->Fields(3).AsString());
              statusLocal = Aparar(local->Fields(5).AsString());
              primeiro = false;
            }
            if (local->Fields(4).AsString() == "pedido") pedidoLocal = true;
            if (l == id) porId = true;
            else if (l < 0) negativos.push_back(l);
          }
          // Several local copies and none under the server's id: the newest takes that id now (as the write
          // below would give it), so that the others give way to it as to a stored server copy.
          bool renomeada = false;
          if (!porId && negativos.size() > 1) {
            db::Query q(*ConexaoSinc(), TransacaoSinc());
            Exec(q, "update venda set ven_idpk = :novo, ven_numero = :numero where ven_idpk = :antigo",
                 {{"novo", id}, {"numero", numero}, {"antigo", negativos.front()}});
            RenumerarVenda(*this, negativos.front(), id, numero);
            if (maisNovo == negativos.front()) maisNovo = id;
            negativos.erase(negativos.begin());
            porId = renomeada = true;
          }
          if (porId) {
            // Merged, not deleted: a deleted local copy would leave its NFC-e, add-ons and links naming a sale
            // that no longer exists.
            // The server's copy is here already: local duplicates give way, with no link left behind.
            AbsorverVendas(*this, negativos, id, chave, numero);
            negativos.clear();
          }
          long long trocar = negativos.empty() ? 0 : negativos.front();

          const std::string statusServidor = core::PegarJsonTexto(obj, "ven_status");
          const bool localMaisNovo = !primeiro && horaLocal.isValid() && horaLocal > servidor;
          // A sale cancelled here is not brought back to life by the server's finished copy: written over,
          // the cancelled sale (its NFC-e cancelled, its cash reversed) counted again as sold, and its
          // cancellation never reached the server. It stays cancelled and goes up (again) as such.
          const bool canceladaAqui = !primeiro && statusLocal == "Cancelada" && statusServidor != "Cancelada" &&
                                     statusServidor != "Cancelado";
          if ((localMaisNovo && !Final(statusServidor)) || canceladaAqui) {
            // The local copy wins; a local one the server holds under its key still takes its id and
            // waits to be sent as a change: kept under its negative id it would be refused as a duplicate
            // key on every upload, and its changes would never reach the server (lost data).
            if (!porId && trocar != 0 && maisNovo == trocar) {
              db::Query q(*ConexaoSinc(), TransacaoSinc());
              Exec(q, "update venda set ven_idpk = :novo, ven_numero = :numero, sincronizacao = 1 where ven_idpk = :antigo",
                   {{"novo", id}, {"numero", numero}, {"antigo", trocar}});
              RenumerarVenda(*this, trocar, id, numero);
            } else if (canceladaAqui || renomeada) {
              db::Query q(*ConexaoSinc(), TransacaoSinc());
              Exec(q, "update venda set sincronizacao = 1 where ven_idpk = :v", {{"v", maisNovo}});
            }
            return;
          }
          // Fault mended (orphaned rows): every row naming the negative copy follows it to the server's id.
          if (!porId && trocar != 0) RenumerarVenda(*this, trocar, id, numero);

          GravarVenda(*this, obj, porId, chave, id, origemLocal, pedidoLocal, empresa, g.get());
          gravada = true;
        }, false);
        if (gravada) retorno = idTexto;
      } catch (const EFalhaRegistro& e) {
        if (g) g->Reiniciar();
        Registrar(e.what(), e.tag);
        FCompleto = false;
      } catch (const std::exception& e) {
        if (g) g->Reiniciar();
        Registrar(e.what(), "GetVenda");
        FCompleto = false;
      }
    }
  }, [&] {
    // The page is committed: the counter may open any sale again.
    if (publicacao.owns_lock()) publicacao.unlock();
  });
  if (!ok) FCompleto = false;
  // A refused new login ends the receive: what earlier pages wrote stays, but nothing counts as received;
  // so does an answer that could not be read. A request that got no answer keeps the last sale written.
  if (Token().empty() || FimUltimoDownload() == TFimPaginas::Ilegivel) return {};
  return retorno;
}

}  // namespace kv::sync
