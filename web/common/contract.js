// Uses: nothing from the other parts.
  // ==== the session and the mixer ====
  // The connect screen and session (remote.js) and the mixer (mixer.js) meet through these
  // names alone, set here to nothing: each side fills its own and only calls the other's. A page
  // without a session (an editor on its own, the page tests' bare mixer) fills the session's
  // side itself or leaves it empty.
  //
  // The session fills (remote/session.js):
  //   AM.hook(kind, a, b, c)   where the page's writes are offered (the write path, store.js):
  //                            sent to the phone while a session is up and not applying.
  //   AM.meterFn(name, side)   a channel's level in dB from the phone's meters; side 0 or 1, or
  //                            none for the louder side; -100 where there is none.
  //   AM.build()               the whole mixer drawn again, fitted to the window (measured, then
  //                            mounted). The mixer's own rebuild calls it where it is filled,
  //                            and else mounts again with the arguments of its last mount.
  //   AM.noDenoiseGraph        true: the editors leave out the Denoise graph (no signal here).
  //   AM.native(name, ...args) a native call through the bridge; a promise of its answer.
  //   AM.sending()             whether a write now goes to the phone (a session is up and the
  //                            page is not applying the phone's own data).
  //   AM.phone                 the phone of this session from its welcome: {name, ver, uid}.
  //   AM.dock                  the dock's cells and a press of one, for hardware controls
  //                            (remote/dock.js).
  // The mixer fills (mixer/mount.js, mixer/rebuild.js):
  //   AM.mountMixer(host, land, opts)   the mixer drawn into host; returns its controls.
  //   AM.syncMutes(flags)      the phone's mute flags (in the engine's channel order) into the
  //                            mirror and onto the mute buttons of the last mount.
  //   AM.onPhoneChange()       a change the phone reported has been applied (mixer/history.js).
  //   AM.onWrite(kind, key, had, old, value)   told of each user write (the write path,
  //                            store.js), for the mixer's own undo (mixer/undo.js).
  //   AM.targets               the mixer's controls as targets for hardware surfaces
  //                            (mixer/targets.js); the session tells it of each change.
  //   AM.mixerStrip(n)         the drawn controls of one strip in the last mount, or null.
  //   AM.sizeInputs()          a text of everything a mount's sizes follow from, less the window
  //                            and the mount's own figures: equal texts, equal sizes.
  AM.hook = null;
  AM.meterFn = null;
  AM.build = null;
  AM.noDenoiseGraph = false;
  AM.native = null;
  AM.sending = null;
  AM.phone = null;
  AM.dock = null;
  AM.mountMixer = null;
  AM.syncMutes = null;
  AM.onPhoneChange = null;
  AM.onWrite = null;
  AM.targets = null;
  AM.mixerStrip = null;
  AM.sizeInputs = null;

