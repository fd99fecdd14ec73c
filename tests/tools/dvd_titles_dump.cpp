// Opens a DVD-Video folder with libdvdread and prints the disc's titles and
// the program chains of every title set as ifoOpen reads them, one
// "name value" line each: the first-play pre-commands, each TT_SRPT entry,
// each title set's audio and subpicture attributes and, per program chain,
// its entry and title number, programs, cells with their VOB ids, audio and
// subpicture control, its first four colours and post commands. Exit status 1 when an information
// file does not open.
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>

#include <cstdio>

namespace {

void PrintCommand(const char* prefix, unsigned k, const vm_cmd_t& c) {
  std::printf("%s_%u", prefix, k);
  for (unsigned char b : c.bytes) std::printf(" %02x", b);
  std::printf("\n");
}

void PrintManager(const ifo_handle_t* vmg) {
  std::printf("title_sets %u\n", vmg->vmgi_mat->vmg_nr_of_title_sets);
  std::printf("vmgi_last_byte %u\n", vmg->vmgi_mat->vmgi_last_byte);
  if (const pgc_t* fp = vmg->first_play_pgc; fp && fp->command_tbl) {
    std::printf("fp_pre %u\n", fp->command_tbl->nr_of_pre);
    for (unsigned k = 0; k < fp->command_tbl->nr_of_pre; ++k)
      PrintCommand("fp_pre", k + 1, fp->command_tbl->pre_cmds[k]);
  }
  const tt_srpt_t* tt = vmg->tt_srpt;
  std::printf("titles %u\n", tt->nr_of_srpts);
  for (unsigned t = 0; t < tt->nr_of_srpts; ++t) {
    const title_info_t& i = tt->title[t];
    std::printf("title_%u %u %u %u %u\n", t + 1, i.title_set_nr, i.vts_ttn, i.nr_of_ptts,
                i.title_set_sector);
  }
}

void PrintProgramChain(unsigned set, unsigned n, const pgci_srp_t& srp) {
  const pgc_t* pgc = srp.pgc;
  std::printf("vts_%u_pgc_%u_entry %u %u\n", set, n, srp.entry_id >> 7, srp.entry_id & 0x7F);
  std::printf("vts_%u_pgc_%u_shape %u %u\n", set, n, pgc->nr_of_programs, pgc->nr_of_cells);
  for (unsigned c = 0; c < pgc->nr_of_cells; ++c)
    std::printf("vts_%u_pgc_%u_cell_%u %u %u %u %u\n", set, n, c + 1,
                pgc->cell_position[c].vob_id_nr, pgc->cell_position[c].cell_nr,
                pgc->cell_playback[c].first_sector, pgc->cell_playback[c].last_sector);
  for (unsigned s = 0; s < 8; ++s)
    if (pgc->audio_control[s])
      std::printf("vts_%u_pgc_%u_ast_%u %04x\n", set, n, s, pgc->audio_control[s]);
  for (unsigned s = 0; s < 32; ++s)
    if (pgc->subp_control[s])
      std::printf("vts_%u_pgc_%u_spst_%u %08x\n", set, n, s, pgc->subp_control[s]);
  std::printf("vts_%u_pgc_%u_clut %06x %06x %06x %06x\n", set, n, pgc->palette[0], pgc->palette[1],
              pgc->palette[2], pgc->palette[3]);
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "vts_%u_pgc_%u_post", set, n);
  for (unsigned k = 0; k < pgc->command_tbl->nr_of_post; ++k)
    PrintCommand(prefix, k + 1, pgc->command_tbl->post_cmds[k]);
}

void PrintTitleSet(unsigned set, const ifo_handle_t* vts) {
  const vtsi_mat_t* mat = vts->vtsi_mat;
  for (unsigned s = 0; s < mat->nr_of_vts_audio_streams; ++s) {
    const audio_attr_t& a = mat->vts_audio_attr[s];
    std::printf("vts_%u_audio_%u %u %u %c%c\n", set, s, a.audio_format, a.channels + 1u,
                a.lang_code >> 8, a.lang_code & 0xFF);
  }
  std::printf("vts_%u_subps %u\n", set, mat->nr_of_vts_subp_streams);
  for (unsigned s = 0; s < mat->nr_of_vts_subp_streams; ++s) {
    const subp_attr_t& a = mat->vts_subp_attr[s];
    std::printf("vts_%u_subp_%u %u %u %c%c %u\n", set, s, a.code_mode, a.type, a.lang_code >> 8,
                a.lang_code & 0xFF, a.code_extension);
  }
  std::printf("vts_%u_ptt_titles %u\n", set, vts->vts_ptt_srpt->nr_of_srpts);
  for (unsigned t = 0; t < vts->vts_ptt_srpt->nr_of_srpts; ++t)
    std::printf("vts_%u_ptt_%u %u\n", set, t + 1, vts->vts_ptt_srpt->title[t].nr_of_ptts);
  std::printf("vts_%u_pgcs %u\n", set, vts->vts_pgcit->nr_of_pgci_srp);
  for (unsigned n = 0; n < vts->vts_pgcit->nr_of_pgci_srp; ++n)
    PrintProgramChain(set, n + 1, vts->vts_pgcit->pgci_srp[n]);
  if (const vts_tmapt_t* tmapt = vts->vts_tmapt) {
    std::printf("vts_%u_tmaps %u\n", set, tmapt->nr_of_tmaps);
    for (unsigned m = 0; m < tmapt->nr_of_tmaps; ++m)
      std::printf("vts_%u_tmap_%u %u %u %u\n", set, m + 1, tmapt->tmap[m].tmu,
                  tmapt->tmap[m].nr_of_entries,
                  tmapt->tmap[m].nr_of_entries ? tmapt->tmap[m].map_ent[0] : 0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s folder-holding-VIDEO_TS\n", argv[0]);
    return 2;
  }
  dvd_reader_t* dvd = DVDOpen(argv[1]);
  if (!dvd) return 1;
  ifo_handle_t* vmg = ifoOpen(dvd, 0);
  if (!vmg) {
    DVDClose(dvd);
    return 1;
  }
  PrintManager(vmg);
  int status = 0;
  for (unsigned set = 1; set <= vmg->vmgi_mat->vmg_nr_of_title_sets; ++set) {
    ifo_handle_t* vts = ifoOpen(dvd, static_cast<int>(set));
    if (!vts) {
      std::printf("vts_%u unreadable\n", set);
      status = 1;
      continue;
    }
    PrintTitleSet(set, vts);
    ifoClose(vts);
  }
  ifoClose(vmg);
  DVDClose(dvd);
  return status;
}
