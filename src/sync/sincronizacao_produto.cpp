#include "sync/sincronizacao_produto.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <filesystem>
#include <unordered_set>
#include <vector>

#include <QString>

#include "core/arquivos.h"
#include "core/imagens.h"
#include "core/db/query.h"
#include "core/db/update_db.h"
#include "core/dm.h"
#include "core/formato_br.h"
#include "core/resource_device.h"
#include "core/resource_json.h"
#include "sync/api_config.h"
#include "sync/gravador_lote.h"
#include "sync/mescla_registro.h"

namespace fs = std::filesystem;

namespace kv::sync {

namespace {

// A child row of a product goes only into the room the page reserved for it: the page was sized from
// the same arrays, so this refuses only a page that changed under its writer.
void AdicionarFilho(TGravadorLote& gravador, const Json& filho, const char* tabela) {
  if (gravador.Linhas() >= gravador.Capacidade()) {
    char texto[160];
    std::snprintf(texto, sizeof texto, "Tentativa de preencher índice %d acima do limite (%d) em %s.", gravador.Linhas(),
                  gravador.Capacidade() - 1, tabela);
    throw std::runtime_error(texto);
  }
  gravador.Adicionar(filho);
}

// The products the counter does not sell.
const char* kNaoVendidos =
    "(((pro_produto_tipo_codigo <> '00') and (pro_produto_tipo_codigo <> '04') and "
    "(pro_produto_tipo_codigo <> '05') and (pro_produto_tipo_codigo <> '09')) or (pro_tipo = 'C') or "
    "(pro_tipo = 'M') or (pro_tipo = 'E'))";

bool NomeSimples(const std::string& nome) {
  if (nome.empty() || nome == "." || nome == "..") return false;
  return nome.find_first_of("/\\:") == std::string::npos && nome.find('\0') == std::string::npos;
}

// The record's array member, or nothing.
const Json* Filhos(const Json& registro, const char* membro) {
  if (!registro.is_object()) return nullptr;
  const auto it = registro.find(membro);
  return it != registro.end() && it->is_array() ? &*it : nullptr;
}

size_t TamanhoArray(const Json& registro, const char* membro) {
  const Json* filhos = Filhos(registro, membro);
  return filhos ? filhos->size() : 0;
}

}  // namespace

std::string TProduto::PastaFotos() { return core::PegarDiretorioAplicacao() + "produto_fotos/"; }

void TProduto::ExcluirFotoAntiga(const std::string& caminho) {
  const std::string nome = core::ExtrairNomeArquivoUrl(caminho);
  if (!NomeSimples(nome)) return;
  std::error_code ec;
  fs::remove(fs::path(PastaFotos()) / nome, ec);
  fs::remove(fs::path(PastaFotos()) / ("resized_" + nome), ec);
  // The cache names its files after the whole address.
  fs::remove(fs::path(core::ArquivoCacheImagem(core::TTipoImagem::Produto, caminho)), ec);
}

bool TProduto::Get() {
  constexpr int kPagina = 2000;
  auto& conexao = *ConexaoSinc();
  TGravadorLote produtos(conexao, TransacaoSinc(), "produto", "pro_idpk");
  TChavesGuardadas fotosGuardadas(conexao, TransacaoSinc(), "produto_foto", "prf_idpk");
  TGravadorLote pacotes(conexao, TransacaoSinc(), "produto_pacote_barra", "pcb_idpk");
  TGravadorLote composicoes(conexao, TransacaoSinc(), "produto_composicao", "prc_idpk");
  TMesclaRegistro unidades(conexao, TransacaoSinc(), "produto_unidade", "pru_idpk");
  TMesclaRegistro fotos(conexao, TransacaoSinc(), "produto_foto", "prf_idpk");
  db::Query purga(conexao, TransacaoSinc());
  purga.SetSQL(std::string("delete from produto where ") + kNaoVendidos);

  TPaginas p;
  p.tamanhoPagina = kPagina;
  p.vazioEncerra = false;
  p.tagRequisicao = "GetProdutos";
  p.tagGravacao = "GetProduto";
  p.chave = "pro_idpk";
  p.url = [&](long long inicial, const std::string& contar) {
    return UrlApi("Produto/Produto") + PecaEmpresa() +
           "&fields_remove=lote,variacao,produto_tipo,produto_origem,produto_estoque" + PecaMarca() +
           PecaPaginas(inicial, kPagina, contar) + "&tipo_consulta=D";
  };

  size_t recebidos = 0;
  auto gravar = [&](const Json&, const Json& registros) {
    recebidos += registros.size();
    produtos.Reiniciar();
    pacotes.Reiniciar();
    composicoes.Reiniciar();
    size_t nPacotes = 0, nComposicoes = 0;
    for (const Json& r : registros) {
      nPacotes += TamanhoArray(r, "produto_pacote_barra");
      nComposicoes += TamanhoArray(r, "produto_composicao");
    }
    produtos.Reservar(static_cast<int>(registros.size()));
    pacotes.Reservar(static_cast<int>(nPacotes));
    composicoes.Reservar(static_cast<int>(nComposicoes));
    for (const Json& r : registros) {
      if (!ChaveNumericaNaoZero(r, "pro_idpk", "produto")) continue;
      produtos.Adicionar(r);
      if (const Json* filhos = Filhos(r, "produto_pacote_barra"))
        for (const Json& filho : *filhos)
          if (ChaveNaoZero(filho, "pcb_idpk")) AdicionarFilho(pacotes, filho, "produto_pacote_barra");
      if (const Json* filhos = Filhos(r, "produto_composicao"))
        for (const Json& filho : *filhos)
          if (ChaveNaoZero(filho, "prc_idpk")) AdicionarFilho(composicoes, filho, "produto_composicao");
    }
    produtos.Executar();
    pacotes.Executar();
    composicoes.Executar();
    // Every record's unit, in page order: a later record of the same unit adds its members to what an
    // earlier one wrote.
    for (const Json& r : registros) {
      if (!r.is_object()) continue;
      const auto u = r.find("produto_unidade");
      if (u != r.end() && u->is_object() && !u->empty()) unidades.Mesclar(*u);
    }
    // The page's photos: the stored ones are found in a few reads, so a new photo is inserted
    // without a read of its own; a stored one is read and merged.
    std::vector<const Json*> paginaFotos;
    std::vector<db::Value> chavesFotos;
    for (const Json& r : registros) {
      const Json* fotosProduto = Filhos(r, "produto_foto");
      if (!fotosProduto) continue;
      for (const Json& foto : *fotosProduto) {
        if (!foto.is_object()) continue;
        // A path longer than its column made the whole product be refused: the product is kept
        // without that photo, and the photo is logged.
        constexpr int kTamanhoCaminhoFoto = 200;
        if (QString::fromStdString(core::PegarJsonTexto(foto, "prf_foto_path")).size() > kTamanhoCaminhoFoto) {
          Registrar("Foto " + core::PegarJsonTexto(foto, "prf_idpk") + " do produto " +
                        core::PegarJsonTexto(r, "pro_idpk") + " não gravada: caminho com mais de 200 caracteres.",
                    "GetProduto");
          continue;
        }
        paginaFotos.push_back(&foto);
        chavesFotos.push_back(ValorChave(foto.contains("prf_idpk") ? &foto["prf_idpk"] : nullptr, "produto_foto"));
      }
    }
    std::unordered_set<std::string> guardadas = fotosGuardadas.Ler(chavesFotos);
    for (size_t i = 0; i < paginaFotos.size(); ++i) {
      const Json& foto = *paginaFotos[i];
      const db::Value& chave = chavesFotos[i];
      std::string antiga;
      // A key that is not a plain integer is looked for as before (the engine compares it as a number).
      const bool talvez = chave.GetKind() != db::Value::Kind::Integer || guardadas.count(chave.AsString());
      const bool existia = talvez && fotos.Carregar(chave);
      if (existia) antiga = fotos.Editor().Get("prf_foto_path").AsString();
      fotos.MesclarCarregado(existia, chave, foto);
      guardadas.insert(chave.AsString());  // the same photo again in this page finds its row
      // A picture replaced on the server: the old file goes, so the new one is fetched.
      if (existia && foto.contains("prf_foto_path") && core::PegarJsonTexto(foto, "prf_foto_path") != antiga &&
          !antiga.empty())
        ExcluirFotoAntiga(antiga);
    }
  };
  // After every page, also a failed one: an exception of the purge leaves the download.
  auto purgar = [&] { purga.ExecSQL(); };
  const bool ok = BaixarPaginas(p, gravar, purgar);
  // The first receive and any large one change what the catalogue's indexes select: the engine
  // learns it only when told, and the scans' plans depend on it.
  constexpr size_t kMuitasLinhas = 1000;
  const bool primeira = ultimaSincronizacao() <= core::DataHoraZero();
  if (ok && recebidos > 0 && (primeira || recebidos >= kMuitasLinhas)) {
    try {
      core::DM().ExecInTransaction(*TransacaoSinc(), [&] {
        db::RecomputeIndexStatistics(*TransacaoSinc(), {"produto", "produto_pacote_barra", "produto_unidade",
                                                        "produto_foto", "produto_composicao"});
      });
    } catch (const std::exception& e) {
      Registrar(std::string("Estatísticas dos índices não atualizadas: ") + e.what(), "GetProduto");
    }
  }
  return ok;
}

}  // namespace kv::sync
