#include "scales/krv_carga_bal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "scales/krv_carga_bal_geracao.h"

namespace kv::scales {

using geracao::FalhaArquivo;
using geracao::Linhas;

namespace {

struct NomesModelo {
  const char* exibicao;
  const char* enumeracao;
};

const NomesModelo kNomes[kModelosCargaBal] = {
    {"Filizola", "Filizola"},
    {"Toledo", "Toledo"},
    {"Urano", "Urano"},
    {"Urano (S)", "UranoS"},
    {"Toledo MGV5", "ToledoMGV5"},
    {"Toledo MGV6", "ToledoMGV6"},
    {"Toledo MGV7", "ToledoMGV7"},
    {"Urano URF32", "UranoURF32"},
    {"Ramuza", "Ramuza"},
    {"ToledoMGV5Ver1", "ToledoMGV5Ver1"},
    {"Triunfo MGV5 Ver2 RDC429", "TriunfoRdc429"},
};

bool Valido(TKrvCargaBalModelo m) { return m >= 0 && m < kModelosCargaBal; }

// One file of the set being put in place: its final path, the temporary it is written to, and the
// link that keeps the file it replaces until the whole set is in place.
struct Arquivo {
  std::string destino, temporario, anterior;
  bool havia = false, colocado = false;
};

// Puts every temporary in place; on any failure the set in the folder is the one before the call.
void Colocar(std::vector<Arquivo>& arquivos) {
  auto desfazer = [&]() {
    for (Arquivo& a : arquivos) {
      if (a.colocado) {
        if (a.havia)
          ::rename(a.anterior.c_str(), a.destino.c_str());
        else
          ::unlink(a.destino.c_str());
      } else if (!a.anterior.empty()) {
        ::unlink(a.anterior.c_str());
      }
      if (!a.temporario.empty()) ::unlink(a.temporario.c_str());
    }
  };
  try {
    for (Arquivo& a : arquivos) {
      struct stat st {};
      if (::lstat(a.destino.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) FalhaArquivo(a.destino, EISDIR);
        a.anterior = a.temporario + ".anterior";
        if (::link(a.destino.c_str(), a.anterior.c_str()) != 0) {
          const int erro = errno;
          a.anterior.clear();
          FalhaArquivo(a.destino, erro);
        }
        a.havia = true;
      } else if (errno != ENOENT) {
        FalhaArquivo(a.destino, errno);
      }
    }
    for (Arquivo& a : arquivos) {
      if (::rename(a.temporario.c_str(), a.destino.c_str()) != 0) FalhaArquivo(a.destino, errno);
      a.colocado = true;
      a.temporario.clear();
    }
  } catch (...) {
    desfazer();
    throw;
  }
  for (Arquivo& a : arquivos)
    if (a.havia) ::unlink(a.anterior.c_str());
}

}  // namespace

void TKrvCargaBalNutricional::Limpar() {
  Codigo = 0;
  Qtd = 0;
  PartInteira = 0;
  ValorEnergetico = 0;
  UndPorcao = tpGramas;
  PartDecimal = tpPara0;
  MedCaseira = tpColherSopa;
  Carboidrato = Proteina = GorduraTotal = GorduraSaturada = GorduraTrans = Fibra = Sodio = CargaBalCurrency();
}

// For the formats that number recipes, an item with a recipe of fewer than three characters has no
// extra-information code (0), and one with a recipe but no code of its own takes its product code.
int32_t TKrvCargaBalItem::CodigoInformacaoExtra(TKrvCargaBalModelo modelo) {
  switch (modelo) {
    case modFilizola:
    case modToledo:
    case modToledoMGV5:
    case modToledoMGV6:
    case modToledoMGV7:
    case modTriunfoRdc429:
      if (campos::Caracteres(InformacaoExtra.Receita) < 3)
        InformacaoExtra.Codigo = 0;
      else if (InformacaoExtra.Codigo == 0)
        InformacaoExtra.Codigo = Codigo;
      break;
    default:
      break;
  }
  return InformacaoExtra.Codigo;
}

std::string NomeModeloCargaBal(TKrvCargaBalModelo modelo) { return Valido(modelo) ? kNomes[modelo].exibicao : ""; }

std::string NomeEnumeracaoCargaBal(TKrvCargaBalModelo modelo) {
  return Valido(modelo) ? kNomes[modelo].enumeracao : "";
}

int ModeloCargaBalPorNome(const std::string& nome) {
  for (int m = 0; m < kModelosCargaBal; ++m)
    if (::strcasecmp(kNomes[m].enumeracao, nome.c_str()) == 0) return m;
  return -1;
}

std::string TKrvCargaBal::ModeloStr() const { return NomeModeloCargaBal(Modelo); }

void TKrvCargaBal::GerarArquivos(const std::string& ADiretorio) {
  using namespace geracao;
  size_t a = 0, b = ADiretorio.size();
  while (a < b && static_cast<unsigned char>(ADiretorio[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(ADiretorio[b - 1]) <= ' ') --b;
  if (a == b) throw EKrvCargaBal("Informe o diretório onde serão gerados os arquivos de carga!");
  if (!QFileInfo(QString::fromStdString(ADiretorio)).isDir()) throw EKrvCargaBal("Diretorio informado não existe!");
  if (Produtos.Count() == 0) throw EKrvCargaBal("Não foram informados os produtos para a geração!");
  // The settings screen stores its list's index (-1 with nothing chosen): writing no file and
  // answering success would leave the scales with an old load unnoticed.
  if (!Valido(Modelo)) throw EKrvCargaBal("Selecione o modelo da balança para gerar os arquivos de carga!");

  arquivosGerados_.clear();
  const int total = Produtos.Count();
  NotificarProgresso("Iniciando a geração dos arquivos", 0, total);

  const std::string pasta = ADiretorio.back() == '/' ? ADiretorio : ADiretorio + "/";
  Geracao g(*this, Modelo, pasta);
  switch (Modelo) {
    case modFilizola:
      GerarFilizola(g);
      break;
    case modToledo:
      GerarToledo(g, 0);
      break;
    case modToledoMGV5Ver1:
      GerarToledo(g, 1);
      break;
    case modToledoMGV5:
      GerarToledo(g, 2);
      break;
    case modToledoMGV6:
      GerarToledo(g, 3);
      break;
    case modToledoMGV7:
      GerarToledoMGV7(g);
      break;
    case modTriunfoRdc429:
      GerarTriunfo(g);
      break;
    case modUrano:
      GerarUrano(g);
      break;
    case modUranoS:
      GerarUranoS(g);
      break;
    case modUranoURF32:
      GerarUranoURF32(g);
      break;
    case modRamuza:
      GerarRamuza(g);
      break;
  }
  if (g.TemRecusas())
    throw EKrvCargaBal("Não foi possível gerar os arquivos de carga (" + ModeloStr() + "):\n" + g.MensagemRecusas());

  // Every file whole under a temporary name first, then the set put in place together. Fault mended
  // (corrupted load): files replaced one by one up to a failure would leave new item files beside the
  // previous load's nutrition, recipe and tare files, which the scale system imports as one load and
  // links by code (items with another product's texts).
  std::vector<Arquivo> arquivos;
  std::vector<Linhas*> listas;
  for (Linhas& l : g.listas) {
    if (l.Vazia()) continue;
    Arquivo a;
    a.destino = l.destino;
    a.temporario = l.Finalizar();
    arquivos.push_back(a);
    listas.push_back(&l);
  }
  Colocar(arquivos);
  for (Linhas* l : listas) l->Colocado();
  for (const Arquivo& f : arquivos) arquivosGerados_.push_back(f.destino);
  NotificarProgresso("Terminado", total, total);
}

}  // namespace kv::scales
