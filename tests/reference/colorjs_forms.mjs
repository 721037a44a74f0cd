// Reads {"colors": [{"space": "srgb" | "oklch", "coords": [3 numbers]}, ...]} on stdin and writes, per colour,
// what colorjs.io says its copy forms hold: sRGB after toGamut({method: "css"}) and HSL and HWB of that, the
// unmapped colour in the wide spaces, and which gamuts it fits. A missing hue (colorjs's `none`) is null.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";

// Where scripts/install-deps puts it.
const cache = process.getuid?.() === 0 ? "/var/cache/tintwell-node" : path.join(os.homedir(), ".cache", "tintwell-node");
const entry = path.join(cache, "node_modules", "colorjs.io", "src", "index.js");
if (!fs.existsSync(entry)) {
  process.stderr.write(`colorjs.io is not installed at ${entry}: run scripts/install-deps\n`);
  process.exit(3);
}
const { default: Color } = await import(pathToFileURL(entry).href);

const wide = { lab: "lab", lch: "lch", oklab: "oklab", oklch: "oklch", "display-p3": "p3", "srgb-linear": "srgb-linear" };

const input = JSON.parse(fs.readFileSync(0, "utf8"));
const output = input.colors.map(({ space, coords }) => {
  const color = new Color(space, coords);
  const mapped = color.clone().toGamut({ method: "css", space: "srgb" }).to("srgb");
  const result = {
    mapped: mapped.coords,
    hsl: mapped.to("hsl").coords,
    hwb: mapped.to("hwb").coords,
    in_srgb: color.inGamut("srgb"),
    in_display_p3: color.inGamut("p3"),
    in_rec2020: color.inGamut("rec2020"),
  };
  for (const [name, id] of Object.entries(wide)) result[name] = color.to(id).coords;
  return result;
});
process.stdout.write(JSON.stringify(output));
