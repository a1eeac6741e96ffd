#include "sync/sincronizacao_nfce.h"

#include <cmath>
#include <memory>

#include "core/arredondamento.h"
#include "core/classe_empresa.h"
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
const char* const kCamposRemovidos = "&fields_remove=acoes,cancelada,venda_nota_fiscal,sistema_integrado";

// A local NFC-e gives way to the server's copy held under `novo`: its rows go, returns follow.
// Returns follow, not only deletes: a deleted NFC-e would leave its returns naming an id no NFC-e has.
void ExcluirNfceLocalDuplicada(TSincronizacaoPai& s, long long antigo, long long novo) {
  ExcluirNfceLocal(s, antigo);
  db::Query q(*s.ConexaoSinc(), s.TransacaoSinc());
  Exec(q, "update devolucao set dev_nfce_idpk = :novo where (dev_nfce_idpk = :antigo)", {{"novo", novo}, {"antigo", antigo}});
}

const Json* Array(const Json& o, const char* membro) {
  if (!o.contains(membro) || !o[membro].is_array()) return nullptr;
  return &o[membro];
}

struct TGravadoresNfce {
  TGravadorLote chave, porId, itens, pagamentos, parcelas;
  TGravadoresNfce(db::Connection& c, db::Transaction* t)
      : chave(c, t, "nfce", "nof_idempotente"),
        porId(c, t, "nfce", "nof_idpk"),
        itens(c, t, "nfce_item", "nfi_idpk"),
        pagamentos(c, t, "nfce_forma_pagamento", "nfp_idpk"),
        parcelas(c, t, "nfce_forma_pagamento_parcela", "npp_idpk") {}
  void Reiniciar() {
    for (TGravadorLote* g : {&chave, &porId, &itens, &pagamentos, &parcelas}) g->Reiniciar();
  }
};

// Writes one NFC-e: its header (matched by id when `porId`, else by its key), its items and kit parts,
// then its payment lines and instalments.
void GravarNfce(TSincronizacaoPai& s, Json& obj, bool porId, long long novo, int ambiente, TGravadoresNfce* g) {
  Etapa(s, "GetNfce/Nfce", [&] {
    if (!obj.contains("sincronizacao")) obj["sincronizacao"] = 0;
    if (!obj.contains("nof_ambiente")) obj["nof_ambiente"] = ambiente;
    TGravadorLote& cabecalho = porId ? g->porId : g->chave;
    cabecalho.Reservar(1);
    // The JSON filler: an unreadable date is stored as null, not as the zero date 30/12/1899 (a wrong date).
    cabecalho.Adicionar(obj, true);
    cabecalho.Executar();
  });

  db::Query q(*s.ConexaoSinc(), s.TransacaoSinc());
  Exec(q, "delete from nfce_item where nfi_nfce_idpk = :n", {{"n", novo}});
  if (const Json* itens = Array(obj, "itens")) {
    size_t limite = itens->size(), i = 0;
    for (const Json& item : *itens)
      if (const Json* partes = Array(item, "composicao")) limite += partes->size();
    for (const Json& item : *itens) {
      if (!item.is_object() || IdJson(item, "nfi_idpk") == 0) continue;
      g->itens.Adicionar(item);
      ++i;
      if (const Json* partes = Array(item, "composicao"))
        for (const Json& parte : *partes) {
          if (!parte.is_object() || Aparar(core::PegarJsonTexto(parte, "nfi_idpk")).empty()) continue;
          Json l = parte;
          if (!l.contains("situacao")) l["situacao"] = "A";
          VerificarLimite(i, limite, "nfce_item");
          g->itens.Adicionar(l);
          ++i;
        }
    }
    g->itens.Executar();
  }
  Exec(q, "delete from nfce_forma_pagamento_parcela where npp_nfce_forma_pagamento_idpk in (select nfp_idpk "
          "from nfce_forma_pagamento where nfp_nfce_idpk = :n)", {{"n", novo}});
  Exec(q, "delete from nfce_forma_pagamento where nfp_nfce_idpk = :n", {{"n", novo}});
  if (const Json* formas = Array(obj, "formas_de_pagamento")) {
    size_t limiteParcelas = 0, k = 0;
    for (const Json& forma : *formas)
      if (const Json* parcelas = Array(forma, "parcelas")) limiteParcelas += parcelas->size();
    for (const Json& forma : *formas) {
      if (!forma.is_object() || IdJson(forma, "nfp_idpk") == 0) continue;
      Json linha = forma;
      if (forma.contains("antecipado") && forma["antecipado"].is_object()) {
        const Json& ant = forma["antecipado"];
        if (ant.contains("pix") && ant["pix"].is_object()) {
          linha["nfp_antecipado_pix_idpk"] = IdJson(ant, "pix.fmp_idpk");
        } else if (ant.contains("cartao") && ant["cartao"].is_object()) {
          linha["nfp_antecipado_cartao_idpk"] = IdJson(ant, "cartao.fmc_idpk");
          linha["nfp_financeiro_banco_pos_idpk"] = IdJson(ant, "cartao.fmc_financeiro_banco_pos_idpk");
        }
      }
      linha.erase("nfp_tipo");
      linha["nfp_tipo"] = 1;
      g->pagamentos.Adicionar(linha);
      if (const Json* parcelas = Array(forma, "parcelas"))
        for (const Json& parcela : *parcelas)
          if (parcela.is_object() && IdJson(parcela, "npp_idpk") != 0) {
            VerificarLimite(k, limiteParcelas, "nfce_forma_pagamento_parcela");
            g->parcelas.Adicionar(parcela);
            ++k;
          }
    }
    g->pagamentos.Executar();
    g->parcelas.Executar();
  }
}

}  // namespace

bool TNfce::Get(const std::string& ANofIdpk, const std::string& ANofIdEmpotente) {
  auto trava = Travar();
  TPaginas p;
  p.tamanhoPagina = kPagina;
  p.vazioEncerra = false;
  p.tagGravacao = "GetNfce/NfceCompleta";
  const std::string id = Aparar(ANofIdpk), chavePedida = Aparar(ANofIdEmpotente);
  p.url = [&](long long inicial, const std::string& contar) {
    std::string url = UrlApi("Nfce/Consultar") + PecaEmpresa() + kCamposRemovidos;
    if (!id.empty()) url += "&where=" + UrlEncode("nof_idpk=" + id);
    else if (!chavePedida.empty()) url += "&chave_idempotente=" + UrlEncode(chavePedida);
    else url += PecaMarca();
    url += "&registro_inicial=" + std::to_string(inicial) + "&qtde_registros=" + std::to_string(kPagina) +
           "&tipo_consulta=D&total_registros=" + contar;
    if (id.empty() && chavePedida.empty()) url += "&orderby=" + UrlEncode("nof_idpk desc");
    return url;
  };
  const int ambiente = core::Empresa().DadosEmpresa().AmbienteFiscal;
  bool completo = true;
  std::unique_ptr<TGravadoresNfce> g;
  const bool ok = BaixarPaginas(p, [&](const Json&, const Json& registros) {
    if (!g) g = std::make_unique<TGravadoresNfce>(*ConexaoSinc(), TransacaoSinc());
    for (const Json& registro : registros) {
      if (!registro.is_object()) continue;
      const std::string idTexto = Aparar(core::PegarJsonTexto(registro, "nof_idpk"));
      const std::string chave = Aparar(core::PegarJsonTexto(registro, "nof_idempotente"));
      const long long novo = Id(idTexto);
      try {
        if (novo <= 0) throw std::runtime_error("NFC-e recebida sem código: " + idTexto);
        // Each record in its own savepoint: a record failing halfway would otherwise keep what already ran
        // (its items deleted while its header was written: a corrupted NFC-e).
        core::DM().ExecInTransaction(*TransacaoSinc(), [&] {
          g->Reiniciar();
          Json obj = registro;
          std::unique_ptr<db::Query> local;
          // A failed lookup is logged under its own tag alone and skips the record.
          try {
            local = chave.empty()
                        ? Abrir(*this,
                                "select nof_idpk, nof_idempotente, nof_ultima_alteracao, origem_idempotente, nof_status from nfce "
                                "where nof_idpk = :id order by nof_idpk desc",
                                {{"id", novo}})
                        : Abrir(*this,
                                "select nof_idpk, nof_idempotente, nof_ultima_alteracao, origem_idempotente, nof_status from nfce "
                                "where nof_idpk = :id or nof_idempotente = :k order by nof_idpk desc",
                                {{"id", novo}, {"k", chave}});
          } catch (const std::exception& e) {
            // A key longer than its column is refused here: named like every other refused record.
            throw EFalhaRegistro("Registro não gravado (nof_idpk " + idTexto + "): " + e.what(), "GetNfce/ConsultandoNfce");
          }
          bool porId = chave.empty();
          std::vector<long long> negativos;
          bool temLocal = !local->Eof();
          QDateTime horaLocal;
          long long maisNovo = 0;
          std::string origemLocal;
          long long statusLocal = 0;
          if (temLocal) {
            maisNovo = local->Fields(0).AsLargeInt();
            horaLocal = local->Fields(2).IsNull() ? QDateTime() : local->Fields(2).AsDateTime();
            origemLocal = local->Fields(3).AsString();
            statusLocal = local->Fields(4).IsNull() ? 0 : local->Fields(4).AsLargeInt();
          }
          for (; !local->Eof(); local->Next()) {
            const long long l = local->Fields(0).AsLargeInt();
            if (l == novo) porId = true;
            else if (l < 0 && !chave.empty()) negativos.push_back(l);
          }
          if (porId) {
            for (long long n : negativos) ExcluirNfceLocalDuplicada(*this, n, novo);
            negativos.clear();
          }
          // Several local copies under the key and none under the server's id: the newest negative copy is
          // kept and takes the server's id below; only the others go. Deleting every copy would lose data
          // twice: when the deleted copy was newer than the server's the record is then skipped and no copy
          // is left at all, and otherwise its add-ons are gone for good, since a receive never writes
          // add-ons back.
          const long long trocar = negativos.empty() ? 0 : negativos.front();
          for (size_t i = 1; i < negativos.size(); ++i) ExcluirNfceLocalDuplicada(*this, negativos[i], trocar);

          // An NFC-e cancelled here is not brought back as authorised by the server's older copy: its
          // cancellation (registered at the authority) would be lost here and never reach the server.
          if (temLocal && statusLocal == 4 && core::PegarJsonInt64(obj, "nof_status") != 4) {
            db::Query q(*ConexaoSinc(), TransacaoSinc());
            if (!porId && trocar != 0 && maisNovo == trocar) {
              Exec(q, "update nfce set nof_idpk = :novo, sincronizacao = 1 where nof_idpk = :antigo",
                   {{"novo", novo}, {"antigo", trocar}});
              AtualizarIdpkNfceItens(*this, trocar, novo);
            } else {
              Exec(q, "update nfce set sincronizacao = 1 where nof_idpk = :n", {{"n", maisNovo}});
            }
            return;
          }
          if (temLocal && horaLocal.isValid()) {
            QDateTime servidor;
            // Only this record is skipped, under the page's tag, not the whole page: one unreadable record would
            // keep every other NFC-e of its page off the device on every receive (lost data).
            if (!core::TryStrToDateTimeBR(core::PegarJsonTexto(obj, "nof_ultima_alteracao"), servidor))
              throw EFalhaRegistro("Data de última alteração ilegível na NFC-e " + idTexto, "GetNfce/NfceCompleta");
            if (horaLocal > servidor && core::PegarJsonInt64(obj, "nof_status") != 3) {
              // The local copy wins; a local one the server holds under its key still takes its id: kept
              // under its negative id it would be refused as a duplicate number and key on every upload, and
              // its changes would never reach the server (lost data).
              if (!porId && trocar != 0 && maisNovo == trocar) {
                db::Query q(*ConexaoSinc(), TransacaoSinc());
                Exec(q, "update nfce set nof_idpk = :novo, sincronizacao = 1 where nof_idpk = :antigo",
                     {{"novo", novo}, {"antigo", trocar}});
                AtualizarIdpkNfceItens(*this, trocar, novo);
              }
              return;
            }
          }
          if (temLocal && Aparar(core::PegarJsonTexto(obj, "origem_idempotente")).empty() && !Aparar(origemLocal).empty())
            obj["origem_idempotente"] = origemLocal;
          if (!porId && trocar != 0) AtualizarIdpkNfceItens(*this, trocar, novo);

          GravarNfce(*this, obj, porId, novo, ambiente, g.get());
        }, false);
      } catch (const EFalhaRegistro& e) {
        if (g) g->Reiniciar();
        Registrar(e.what(), e.tag);
        completo = false;
      } catch (const std::exception& e) {
        if (g) g->Reiniciar();
        // Named like every other refused record: the engine's own text alone says neither what nor which.
        Registrar("Registro não gravado (nof_idpk " + idTexto + "): " + e.what(), "GetNfce");
        completo = false;
      }
    }
  });
  return ok && completo;
}

std::string TNfce::GetExisteNfce(const std::string& nfceIdpkAtual, const std::string& serie, const std::string& numero,
                                 double totalNota, bool exibirAviso) {
  auto trava = Travar();
  std::string resultado;
  if (Aparar(serie).empty() || Aparar(numero).empty()) return resultado;
  const long long atual = Id(nfceIdpkAtual);
  bool repetida = false;
  const TResultado r = EnviarReautenticando(*this, [&](IApi& api) {
    return api.Get(UrlApi("NFCe/Consultar") + PecaEmpresa() + "&serie=" + UrlEncode(Aparar(serie)) +
                   "&numero=" + UrlEncode(Aparar(numero)) + kCamposRemovidos);
  }, PedeReautenticacao, true, &repetida);
  // The query repeated after a login shows no notice.
  if (repetida) exibirAviso = false;
  // Read under 2xx only: an error answer that lists records would hand the note over (a failure taken as success).
  const auto corpo = Corpo(r, this, TLeitura::So2xx);
  if (!corpo) return resultado;
  const Json* registros = nullptr;
  if (!core::TentarPegarJsonArray(*corpo, "registros", registros)) return resultado;
  const double local = core::ArredondarABNT(totalNota, 2, 0.00001);
  for (const Json& e : *registros) {
    if (!e.is_object()) continue;
    const double servidor = core::ArredondarABNT(core::PegarJsonFloat(e, "nof_total_nota"), 2, 0.00001);
    if (std::abs(servidor - local) > 0.001) {
      if (exibirAviso)
        ChamarUI(SincronizacaoUI().Toast,
                 "NFC-e encontrada mas com valor diferente da nota do PDV.\r\nTotal NFC-e KorvessaWeb: " + core::FloatToStrBR(servidor) +
                     "\r\nTotal NFC-e PDV: " + core::FloatToStrBR(local),
                 std::string("aviso"), std::string("TopCentro"), 5);
      continue;
    }
    const long long novo = IdJson(e, "nof_idpk");
    // Without a local id there is no note to hand over: returning the id would tell the caller a hand-over
    // happened that did not (a failure reported as success).
    if (novo <= 0 || atual == 0) continue;
    bool excluindo = false;
    // A hand-over that failed returns no id: the callers take an id as "this NFC-e now is the server's" and
    // would mark it settled while it still carries the local id (a failure reported as success).
    try {
      core::DM().ExecInTransaction(*TransacaoSinc(), [&] {
        if (novo == atual) return;
        auto existe = Abrir(*this, "select count(*) from nfce where nof_idpk = :n", {{"n", novo}});
        if (existe->Fields(0).AsLargeInt() > 0) {
          excluindo = true;
          ExcluirNfceLocalDuplicada(*this, atual, novo);
        } else {
          db::Query q(*ConexaoSinc(), TransacaoSinc());
          Exec(q, "update nfce set nof_idpk = :novo where nof_idpk = :antigo", {{"novo", novo}, {"antigo", atual}});
          AtualizarIdpkNfceItens(*this, atual, novo);
        }
      }, false);
      resultado = std::to_string(novo);
    } catch (const std::exception& ex) {
      Registrar(ex.what(), excluindo ? "GetExisteNfce2" : "GetExisteNfce1");
    }
    // The first match took the local note; a later one would move references of a note that no longer carries
    // the local id and return an id the note does not have (a plainly wrong result).
    break;
  }
  return resultado;
}

}  // namespace kv::sync
