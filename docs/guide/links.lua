-- Links between the guide's Markdown pages become links between the rendered pages; the two
-- reference pages beside the guide are rendered into the same folder.
local renamed = {
  ["../macros.md"] = "macro-reference.html",
  ["../virtual-implant.md"] = "virtual-implant.html",
}

function Link(el)
  local target, fragment = el.target:match("^([^#]*)(#?.*)$")
  if renamed[target] then
    el.target = renamed[target] .. fragment
  elseif target:match("^examples/") then
    -- the reference pages name the example macros relative to docs/
    el.target = "../" .. el.target
  elseif not target:match("^%a+:") and target:match("%.md$") then
    el.target = target:gsub("%.md$", ".html") .. fragment
  end
  return el
end

-- The page's title is its first heading.
function Pandoc(doc)
  if doc.meta.pagetitle == nil then
    for _, block in ipairs(doc.blocks) do
      if block.t == "Header" then
        doc.meta.pagetitle = pandoc.utils.stringify(block.content)
        break
      end
    end
  end
  return doc
end
