// Opens a DVD-Video folder with libdvdread and prints what ifoOpen read from
// VIDEO_TS.IFO and VTS_01_0.IFO, one "name value" line each, for the tests to
// compare: the first chapter and cell under fixed names, then every chapter,
// program, cell and time map entry under its number ("ptt_2_pgn 2"). Exit
// status 1 when either file does not open.
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>

#include <cstdio>
#include <string>

namespace {

void Print(const char* name, unsigned long value) {
  std::printf("%s %lu\n", name, value);
}

void PrintTime(const char* name, const dvd_time_t& t) {
  std::printf("%s %02x:%02x:%02x.%02x\n", name, t.hour, t.minute, t.second, t.frame_u);
}

void PrintCommand(const char* name, const vm_cmd_t& c) {
  std::printf("%s", name);
  for (unsigned char b : c.bytes) std::printf(" %02x", b);
  std::printf("\n");
}

void PrintNumbered(const char* name, unsigned long number, const char* field, unsigned long value) {
  std::printf("%s_%lu_%s %lu\n", name, number, field, value);
}

void PrintTimeMap(const vts_tmapt_t* tmapt) {
  Print("tmapt_nr_of_tmaps", tmapt->nr_of_tmaps);
  Print("tmapt_last_byte", tmapt->last_byte);
  if (tmapt->nr_of_tmaps == 0) return;
  const vts_tmap_t& map = tmapt->tmap[0];
  Print("tmap_tmu", map.tmu);
  Print("tmap_nr_of_entries", map.nr_of_entries);
  for (unsigned i = 0; i < map.nr_of_entries; ++i)
    std::printf("tmap_entry_%u %08x\n", i + 1, map.map_ent[i]);
}

// Every chapter of title 1, the program map and every cell.
void PrintChapters(const ifo_handle_t* vts, const pgc_t* pgc) {
  const ttu_t& title = vts->vts_ptt_srpt->title[0];
  for (unsigned k = 0; k < title.nr_of_ptts; ++k) {
    PrintNumbered("ptt", k + 1, "pgcn", title.ptt[k].pgcn);
    PrintNumbered("ptt", k + 1, "pgn", title.ptt[k].pgn);
  }
  for (unsigned k = 0; k < pgc->nr_of_programs; ++k)
    PrintNumbered("program", k + 1, "cell", pgc->program_map[k]);
  for (unsigned k = 0; k < pgc->nr_of_cells; ++k) {
    const cell_playback_t& cell = pgc->cell_playback[k];
    PrintNumbered("cell", k + 1, "first_sector", cell.first_sector);
    PrintNumbered("cell", k + 1, "last_vobu_start_sector", cell.last_vobu_start_sector);
    PrintNumbered("cell", k + 1, "last_sector", cell.last_sector);
    std::printf("cell_%u_playback_time %02x:%02x:%02x.%02x\n", k + 1, cell.playback_time.hour,
                cell.playback_time.minute, cell.playback_time.second, cell.playback_time.frame_u);
    PrintNumbered("cell", k + 1, "vob_id", pgc->cell_position[k].vob_id_nr);
    PrintNumbered("cell", k + 1, "cell_id", pgc->cell_position[k].cell_nr);
  }
  if (const c_adt_t* c = vts->vts_c_adt) {
    const unsigned entries = (c->last_byte + 1 - C_ADT_SIZE) / sizeof(cell_adr_t);
    Print("c_adt_entries", entries);
    for (unsigned k = 0; k < entries; ++k) {
      const cell_adr_t& a = c->cell_adr_table[k];
      PrintNumbered("c_adt", k + 1, "vob_id", a.vob_id);
      PrintNumbered("c_adt", k + 1, "cell_id", a.cell_id);
      PrintNumbered("c_adt", k + 1, "start_sector", a.start_sector);
      PrintNumbered("c_adt", k + 1, "last_sector", a.last_sector);
    }
  }
}

void PrintManager(const ifo_handle_t* vmg) {
  const vmgi_mat_t* mat = vmg->vmgi_mat;
  Print("vmg_last_sector", mat->vmg_last_sector);
  Print("vmgi_last_sector", mat->vmgi_last_sector);
  Print("vmg_nr_of_title_sets", mat->vmg_nr_of_title_sets);
  std::printf("provider_identifier %.32s\n", mat->provider_identifier);
  Print("first_play_pgc", mat->first_play_pgc);
  Print("vmgm_vobs", mat->vmgm_vobs);
  if (const pgc_t* fp = vmg->first_play_pgc) {
    Print("fp_nr_of_programs", fp->nr_of_programs);
    if (fp->command_tbl) {
      Print("fp_nr_of_pre", fp->command_tbl->nr_of_pre);
      if (fp->command_tbl->nr_of_pre) PrintCommand("fp_pre_cmd", fp->command_tbl->pre_cmds[0]);
    }
  }
  if (const tt_srpt_t* tt = vmg->tt_srpt) {
    Print("tt_nr_of_srpts", tt->nr_of_srpts);
    const title_info_t& t = tt->title[0];
    Print("tt_nr_of_angles", t.nr_of_angles);
    Print("tt_nr_of_ptts", t.nr_of_ptts);
    Print("tt_title_set_nr", t.title_set_nr);
    Print("tt_vts_ttn", t.vts_ttn);
    Print("tt_title_set_sector", t.title_set_sector);
    Print("tt_multi_or_random_pgc_title", t.pb_ty.multi_or_random_pgc_title);
  }
  if (const vts_atrt_t* atrt = vmg->vts_atrt) {
    Print("atrt_nr_of_vtss", atrt->nr_of_vtss);
    Print("atrt_last_byte", atrt->last_byte);
    Print("atrt_video_format", atrt->vts[0].vtstt_vobs_video_attr.video_format);
    Print("atrt_nr_of_audio_streams", atrt->vts[0].nr_of_vtstt_audio_streams);
  }
}

void PrintTitleSet(const ifo_handle_t* vts) {
  const vtsi_mat_t* mat = vts->vtsi_mat;
  Print("vts_last_sector", mat->vts_last_sector);
  Print("vtsi_last_sector", mat->vtsi_last_sector);
  Print("vtstt_vobs", mat->vtstt_vobs);
  Print("video_mpeg_version", mat->vts_video_attr.mpeg_version);
  Print("video_format", mat->vts_video_attr.video_format);
  Print("video_aspect", mat->vts_video_attr.display_aspect_ratio);
  Print("video_permitted_df", mat->vts_video_attr.permitted_df);
  Print("video_picture_size", mat->vts_video_attr.picture_size);
  Print("nr_of_audio_streams", mat->nr_of_vts_audio_streams);
  if (mat->nr_of_vts_audio_streams) {
    const audio_attr_t& a = mat->vts_audio_attr[0];
    Print("audio_format", a.audio_format);
    Print("audio_quantization", a.quantization);
    Print("audio_channels", a.channels + 1u);
    std::printf("audio_lang %c%c\n", a.lang_code >> 8, a.lang_code & 0xFF);
  }
  Print("nr_of_subp_streams", mat->nr_of_vts_subp_streams);
  if (const vts_ptt_srpt_t* ptt = vts->vts_ptt_srpt) {
    Print("ptt_nr_of_srpts", ptt->nr_of_srpts);
    Print("ptt_nr_of_ptts", ptt->title[0].nr_of_ptts);
    Print("ptt_pgcn", ptt->title[0].ptt[0].pgcn);
    Print("ptt_pgn", ptt->title[0].ptt[0].pgn);
  }
  if (const pgcit_t* pgcit = vts->vts_pgcit) {
    Print("pgcit_nr_of_pgci_srp", pgcit->nr_of_pgci_srp);
    Print("pgcit_entry_id", pgcit->pgci_srp[0].entry_id);
    const pgc_t* pgc = pgcit->pgci_srp[0].pgc;
    Print("pgc_nr_of_programs", pgc->nr_of_programs);
    Print("pgc_nr_of_cells", pgc->nr_of_cells);
    PrintTime("pgc_playback_time", pgc->playback_time);
    std::printf("pgc_audio_control_0 %04x\n", pgc->audio_control[0]);
    std::printf("pgc_palette_15 %08x\n", pgc->palette[15]);
    Print("pgc_nr_of_post", pgc->command_tbl->nr_of_post);
    if (pgc->command_tbl->nr_of_post) PrintCommand("pgc_post_cmd", pgc->command_tbl->post_cmds[0]);
    Print("pgc_program_map_0", pgc->program_map[0]);
    const cell_playback_t& cell = pgc->cell_playback[0];
    Print("cell_seamless_play", cell.seamless_play);
    PrintTime("cell_playback_time", cell.playback_time);
    Print("cell_first_sector", cell.first_sector);
    Print("cell_last_vobu_start_sector", cell.last_vobu_start_sector);
    Print("cell_last_sector", cell.last_sector);
    Print("cell_position_vob_id", pgc->cell_position[0].vob_id_nr);
    Print("cell_position_cell_id", pgc->cell_position[0].cell_nr);
    if (vts->vts_ptt_srpt) PrintChapters(vts, pgc);
  }
  Print("vts_tmapt", mat->vts_tmapt);
  if (const vts_tmapt_t* tmapt = vts->vts_tmapt) PrintTimeMap(tmapt);
  if (const c_adt_t* c = vts->vts_c_adt) {
    Print("c_adt_nr_of_vobs", c->nr_of_vobs);
    Print("c_adt_last_byte", c->last_byte);
    Print("c_adt_start_sector", c->cell_adr_table[0].start_sector);
    Print("c_adt_last_sector", c->cell_adr_table[0].last_sector);
  }
  if (const vobu_admap_t* map = vts->vts_vobu_admap) {
    const unsigned long entries = (map->last_byte + 1 - 4) / 4;
    Print("vobu_admap_entries", entries);
    if (entries) {
      Print("vobu_admap_first", map->vobu_start_sectors[0]);
      Print("vobu_admap_last", map->vobu_start_sectors[entries - 1]);
    }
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
  ifo_handle_t* vts = ifoOpen(dvd, 1);
  int status = 0;
  if (vmg)
    PrintManager(vmg);
  else
    status = 1;
  if (vts)
    PrintTitleSet(vts);
  else
    status = 1;
  if (vmg) ifoClose(vmg);
  if (vts) ifoClose(vts);
  DVDClose(dvd);
  return status;
}
